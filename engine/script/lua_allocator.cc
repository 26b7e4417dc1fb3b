/*
 * Serves a Lua state's memory requests from malloc, or from a chunk pool for small blocks, and
 * refuses growth past the cap. Both allocation functions check the cap before asking for memory
 * and book the change only once they have it, so a refused request leaves the count and the old
 * block as they were. The old size passed by the interpreter helps decide where a block came from
 * and how many chunks it covers.
 */
#include "engine/script/lua_allocator.h"

#include <cstdlib>
#include <cstring>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {
namespace {

// Rounds up to whole chunks: 16 bytes take 1 chunk, 17 take 2.
std::size_t chunkCount(std::size_t size) {
  return (size + kLuaPoolChunkSize - 1) / kLuaPoolChunkSize;
}

// Growth by extra bytes would pass the cap.
bool overCap(const LuaAllocator& allocator, std::size_t oldSize, std::size_t newSize) {
  if (newSize <= oldSize) return false;
  std::size_t extra = newSize - oldSize;
  // The first test keeps the unsigned subtraction from wrapping when the cap has been lowered
  // below the bytes in use.
  return allocator.inUse > allocator.cap || extra > allocator.cap - allocator.inUse;
}

void account(LuaAllocator& allocator, std::size_t oldSize, std::size_t newSize) {
  allocator.inUse = allocator.inUse - oldSize + newSize;
}

}  // namespace

LuaAllocator::LuaAllocator(bool pooled, std::size_t capBytes) : cap(capBytes) {
  if (pooled) {
    pool = std::make_unique<LuaPool>(kLuaPoolChunkSize, kLuaPoolBlockChunks,
                                     kLuaPoolBlockChunks);
  }
}

void* luaSystemAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& allocator = *static_cast<LuaAllocator*>(userData);
  if (block == nullptr) oldSize = 0;  // the interpreter passes an object kind
  if (newSize == 0) {
    std::free(block);
    account(allocator, oldSize, 0);
    return nullptr;
  }
  if (overCap(allocator, oldSize, newSize)) return nullptr;
  void* result = std::realloc(block, newSize);
  if (result != nullptr) account(allocator, oldSize, newSize);
  return result;
}

void* luaPoolAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& allocator = *static_cast<LuaAllocator*>(userData);
  LuaPool& pool = *allocator.pool;
  if (block == nullptr) {
    if (newSize == 0) return nullptr;
    if (overCap(allocator, 0, newSize)) return nullptr;
    void* fresh = newSize < kLuaPoolLimit ? pool.ordered_malloc(chunkCount(newSize))
                                          : std::malloc(newSize);
    if (fresh != nullptr) account(allocator, 0, newSize);
    return fresh;
  }

  // The size test comes first so that large blocks skip the search through the pool's system
  // blocks.
  const bool pooled = oldSize < kLuaPoolLimit && pool.is_from(block);
  if (newSize == 0) {
    if (pooled) {
      if (!allocator.closing) pool.ordered_free(block, chunkCount(oldSize));
    } else {
      std::free(block);
    }
    account(allocator, oldSize, 0);
    return nullptr;
  }
  if (oldSize == newSize) return block;
  if (overCap(allocator, oldSize, newSize)) return nullptr;

  if (!pooled) {
    void* moved = std::realloc(block, newSize);
    if (moved != nullptr) account(allocator, oldSize, newSize);
    return moved;
  }

  const std::size_t oldChunks = chunkCount(oldSize);
  const std::size_t newChunks = chunkCount(newSize);
  if (newSize < oldSize) {
    // Shrinks in place and gives back only the tail: going from 100 to 40 bytes keeps 3 of 7
    // chunks and frees 4.
    if (newChunks < oldChunks) {
      pool.ordered_free(static_cast<char*>(block) + newChunks * kLuaPoolChunkSize,
                oldChunks - newChunks);
    }
    account(allocator, oldSize, newSize);
    return block;
  }
  if (newChunks == oldChunks) {
    account(allocator, oldSize, newSize);
    return block;
  }
  // The old chunks are freed only after the copy, so a failed allocation leaves the caller's block
  // intact. Growth to the limit or above moves the block out of the pool.
  void* grown = newSize < kLuaPoolLimit ? pool.ordered_malloc(newChunks) : std::malloc(newSize);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, oldSize);
  pool.ordered_free(block, oldChunks);
  account(allocator, oldSize, newSize);
  return grown;
}

}  // namespace tarnex::tcx
