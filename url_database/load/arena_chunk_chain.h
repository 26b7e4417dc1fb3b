// A growing sequence of fixed-size elements kept in load-arena blocks.
//
// Every block's usable area begins with a u32 header; elements follow from
// `firstOffset` (4 for u32 values, 8 for 8-byte-aligned records). When the
// next element does not fit and a new block is started, the full block's
// header receives the bytes used in it, counted from the header's first
// byte; the open (last) block's header stays 0. Blocks come from
// LoadArena::AllocateLargest, move from the arena's in-use list to the
// chain's own list (oldest first), and go back with LoadArena::Release.
//
// Not thread-safe; belongs to one load phase.

#ifndef RZK_URL_DATABASE_LOAD_ARENA_CHUNK_CHAIN_H_
#define RZK_URL_DATABASE_LOAD_ARENA_CHUNK_CHAIN_H_

#include <cstdint>
#include <cstring>

#include "url_database/load/load_arena.h"

namespace um {
namespace db {

class ArenaChunkChain {
 public:
  using Block = LoadArena::Block;

  ArenaChunkChain(LoadArena& arena, uint32_t elementSize, uint32_t firstOffset);
  ArenaChunkChain(const ArenaChunkChain&) = delete;
  ArenaChunkChain& operator=(const ArenaChunkChain&) = delete;
  // Gives every block back to the arena.
  ~ArenaChunkChain();

  // Room for one more element (uninitialised); std::bad_alloc when a new
  // block cannot be had, the chain unchanged.
  void* Append();
  void AppendU32(uint32_t value) {
    void* slot = Append();
    std::memcpy(slot, &value, sizeof value);
  }

  bool HasBlock() const { return !blocks_.empty(); }
  uint32_t elementSize() const { return elementSize_; }

  // Gives every block back to the arena, oldest first; the chain is empty.
  void Clear();

  // A point to return to after a failed sequence of appends.
  struct Mark {
    Block* last = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
  };
  Mark GetMark() const { return Mark{blocks_.back(), cursor_, end_}; }
  // Drops every element appended after `mark` and the blocks they took.
  void Rewind(const Mark& mark);

  // Visits every element in order; each block goes back to the arena as the
  // walk leaves it. The chain is empty afterwards. `visit` must not throw.
  template <class F>
  void Drain(F&& visit);

  // Visits every element in order, keeping the blocks.
  template <class F>
  void ForEach(F&& visit) const;

 private:
  uint32_t UsedBytes(const Block* block) const;
  void ReleaseBlock(Block* block);

  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  LoadArena& arena_;
  LoadArena::BlockList blocks_;
  uint32_t elementSize_;
  uint32_t firstOffset_;
  uint32_t minimumRequest_ = 0;
};

template <class F>
void ArenaChunkChain::Drain(F&& visit) {
  while (Block* block = blocks_.front()) {
    const uint8_t* element = block->Data() + firstOffset_;
    const uint8_t* stop = block->Data() + UsedBytes(block);
    for (; element + elementSize_ <= stop; element += elementSize_) visit(element);
    ReleaseBlock(block);
  }
  cursor_ = end_ = nullptr;
}

template <class F>
void ArenaChunkChain::ForEach(F&& visit) const {
  for (const Block* block = blocks_.front(); block != nullptr; block = blocks_.next(block)) {
    const uint8_t* element = block->Data() + firstOffset_;
    const uint8_t* stop = block->Data() + UsedBytes(block);
    for (; element + elementSize_ <= stop; element += elementSize_) visit(element);
  }
}

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_ARENA_CHUNK_CHAIN_H_