/*
 * Push carves a frame and its boundary array at the cursor, and Pop rewinds the cursor to the
 * frame's own address. A frame that opened a new block keeps the previous cursor and limit, so
 * popping it resumes the older block where it stopped.
 */
#include "url_database/mask/legacy/trie_frame_stack.h"

#include <new>

namespace um {
namespace db {
namespace mask {

static_assert(sizeof(TrieFrame) % alignof(size_t) == 0, "boundaries follow the frame aligned");

TrieFrameStack::~TrieFrameStack() {
  while (LoadArena::Block* block = blocks_.front()) {
    LoadArena::BlockList::Unlink(block);
    arena_.Release(block);
  }
}

TrieFrame* TrieFrameStack::Push(uint32_t boundaryCount) {
  // With 64-bit pointers, a node with 3 children needs 4 boundaries: 56 + 4 * 8 = 88 bytes.
  const uint64_t size = sizeof(TrieFrame) + uint64_t{boundaryCount} * sizeof(size_t);
  LoadArena::Block* opened = nullptr;
  uint8_t* savedCursor = cursor_;
  uint8_t* savedLimit = limit_;
  if (static_cast<uint64_t>(limit_ - cursor_) < size) {
    opened = arena_.AllocateLargest(size);
    LoadArena::BlockList::Unlink(opened);
    blocks_.PushBack(opened);
    cursor_ = opened->Data();
    limit_ = cursor_ + opened->UsableSize();
  }
  TrieFrame* frame = new (cursor_) TrieFrame{};
  frame->parent = top_;
  frame->block = opened;
  frame->savedCursor = savedCursor;
  frame->savedLimit = savedLimit;
  cursor_ += size;
  top_ = frame;
  return frame;
}

void TrieFrameStack::Pop() {
  TrieFrame* frame = top_;
  top_ = frame->parent;
  cursor_ = reinterpret_cast<uint8_t*>(frame);
  if (frame->block != nullptr) {
    // Read before the release, because the frame itself lies inside that block.
    cursor_ = frame->savedCursor;
    limit_ = frame->savedLimit;
    LoadArena::BlockList::Unlink(frame->block);
    arena_.Release(frame->block);
  }
}

}  // namespace mask
}  // namespace db
}  // namespace um
