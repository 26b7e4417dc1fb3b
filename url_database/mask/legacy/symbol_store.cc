/*
 * Hands out runs of bytes by moving a cursor through arena blocks, and returns the blocks to the
 * arena on destruction.
 */
#include "url_database/mask/legacy/symbol_store.h"

#include <algorithm>

namespace um {
namespace db {
namespace mask {

SymbolStore::~SymbolStore() {
  while (LoadArena::Block* block = blocks_.front()) {
    LoadArena::BlockList::Unlink(block);
    arena_.Release(block);
  }
}

uint8_t* SymbolStore::Take(uint64_t size) {
  // Both pointers start null, so the first nonzero request finds zero bytes left and fetches a
  // block.
  if (static_cast<uint64_t>(limit_ - cursor_) < size) {
    LoadArena::Block* block = arena_.AllocateLargest(std::max(size, minimumRequest_));
    LoadArena::BlockList::Unlink(block);
    blocks_.PushBack(block);
    cursor_ = block->Data();
    limit_ = cursor_ + block->UsableSize();
  }
  uint8_t* taken = cursor_;
  cursor_ += size;
  return taken;
}

}  // namespace mask
}  // namespace db
}  // namespace um
