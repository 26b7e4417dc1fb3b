// A load-arena block held for one scope, such as a section's read buffer:
// taken best-fit on construction, given back to the arena on every exit.

#ifndef RZK_URL_DATABASE_LOAD_SCOPED_ARENA_BLOCK_H_
#define RZK_URL_DATABASE_LOAD_SCOPED_ARENA_BLOCK_H_

#include <cstdint>

#include "url_database/load/load_arena.h"

namespace um {
namespace db {

class ScopedArenaBlock {
 public:
  // Throws std::bad_alloc as LoadArena::AllocateBestFit does.
  ScopedArenaBlock(LoadArena& arena, uint64_t size)
      : arena_(arena), block_(arena.AllocateBestFit(size)) {}
  ScopedArenaBlock(const ScopedArenaBlock&) = delete;
  ScopedArenaBlock& operator=(const ScopedArenaBlock&) = delete;
  ~ScopedArenaBlock() {
    LoadArena::BlockList::Unlink(block_);
    arena_.Release(block_);
  }

  uint8_t* data() { return block_->Data(); }

 private:
  LoadArena& arena_;
  LoadArena::Block* block_;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_SCOPED_ARENA_BLOCK_H_