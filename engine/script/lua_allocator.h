// The allocators of the engine's Lua states: the system allocator and the
// pool allocator (blocks below 16 KiB on a Boost pool of 16-byte chunks,
// 2048 chunks per system block), both counting live bytes against a cap.
//
// Chunks go back to the pool with ordered_free, so its free list stays in
// address order and runs of adjacent free chunks serve later multi-chunk
// requests (an unordered list makes every such request scan all of it).
//
// A LuaAllocator is the lua_Alloc user data of one state. It owns its pool,
// which frees every block it took from the system when it is destroyed.
//
// Thread safety: one state, one thread. Exceptions: the allocation functions
// never throw (a failure answers null); making a LuaAllocator with a pool
// may throw std::bad_alloc.

#ifndef RZK_ENGINE_SCRIPT_LUA_ALLOCATOR_H_
#define RZK_ENGINE_SCRIPT_LUA_ALLOCATOR_H_

#include <cstddef>
#include <memory>

#include <boost/pool/pool.hpp>

namespace tarnex::tcx {

inline constexpr std::size_t kLuaPoolChunkSize = 16;
inline constexpr std::size_t kLuaPoolBlockChunks = 2048;
// Blocks of this size and above come from the system allocator.
inline constexpr std::size_t kLuaPoolLimit = 0x4000;

typedef boost::pool<boost::default_user_allocator_malloc_free> LuaPool;

struct LuaAllocator {
  // pooled: make the pool. cap: live bytes allowed.
  LuaAllocator(bool pooled, std::size_t cap);

  std::unique_ptr<LuaPool> pool;  // null for unpooled states
  std::size_t inUse = 0;          // live bytes, as the interpreter sizes them
  std::size_t cap;
  // Set while the state closes: pooled blocks are not given back one by
  // one, since the pool, and every block in it, goes right after.
  bool closing = false;
};

// lua_Alloc of unpooled states: realloc/free under the cap.
void* luaSystemAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_LUA_ALLOCATOR_H_
