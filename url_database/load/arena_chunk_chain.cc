/*
 * Appends move a cursor through the newest block until an element no longer fits, then take
 * another block from the arena. Readers learn a closed block's fill from its header but the open
 * block's from the cursor, so the two sources switch roles whenever a block is added or Rewind
 * reopens one.
 */
#include "url_database/load/arena_chunk_chain.h"

#include <algorithm>

namespace um {
namespace db {
namespace {

uint32_t ReadHeader(const LoadArena::Block* block) {
  uint32_t used;
  std::memcpy(&used, block->Data(), sizeof used);
  return used;
}

void WriteHeader(LoadArena::Block* block, uint32_t used) {
  std::memcpy(block->Data(), &used, sizeof used);
}

}  // namespace

ArenaChunkChain::ArenaChunkChain(LoadArena& arena, uint32_t elementSize, uint32_t firstOffset)
    : arena_(arena), elementSize_(elementSize), firstOffset_(firstOffset) {}

ArenaChunkChain::~ArenaChunkChain() { Clear(); }

void* ArenaChunkChain::Append() {
  if (cursor_ == nullptr || static_cast<uint64_t>(end_ - cursor_) < elementSize_) {
    const uint64_t request =
        std::max<uint64_t>(uint64_t{firstOffset_} + elementSize_, minimumRequest_);
    Block* block = arena_.AllocateLargest(request);
    // A block has one pair of links for both lists, so it must leave the arena's before joining
    // this one.
    LoadArena::BlockList::Unlink(block);
    // Runs before PushBack, while back() and cursor_ still describe the old block. With
    // firstOffset 8 and three 8-byte elements, it stores 32.
    if (Block* full = blocks_.back())
      WriteHeader(full, static_cast<uint32_t>(cursor_ - full->Data()));
    blocks_.PushBack(block);
    WriteHeader(block, 0);
    cursor_ = block->Data() + firstOffset_;
    end_ = block->Data() + block->UsableSize();
  }
  void* slot = cursor_;
  cursor_ += elementSize_;
  return slot;
}

uint32_t ArenaChunkChain::UsedBytes(const Block* block) const {
  if (block == blocks_.back()) return static_cast<uint32_t>(cursor_ - block->Data());
  return ReadHeader(block);
}

void ArenaChunkChain::ReleaseBlock(Block* block) {
  LoadArena::BlockList::Unlink(block);
  arena_.Release(block);
}

void ArenaChunkChain::Clear() {
  while (Block* block = blocks_.front()) ReleaseBlock(block);
  cursor_ = end_ = nullptr;
}

void ArenaChunkChain::Rewind(const Mark& mark) {
  // A mark taken on an empty chain has no block to stop at.
  if (mark.last == nullptr) {
    Clear();
    return;
  }
  while (blocks_.back() != mark.last) ReleaseBlock(blocks_.back());
  WriteHeader(mark.last, 0);  // it was the open block at the mark
  cursor_ = mark.cursor;
  end_ = mark.end;
}

}  // namespace db
}  // namespace um
