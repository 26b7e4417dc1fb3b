// The explicit depth-first stack of the legacy trie build. One frame per
// trie node that has children, holding the node's child boundaries in the
// sorted record vector; frames are packed into load-arena blocks, so the
// depth of a trie (which comes from the image) costs no recursion.
//
// Not thread-safe: one build at a time.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_TRIE_FRAME_STACK_H_
#define RZK_URL_DATABASE_MASK_LEGACY_TRIE_FRAME_STACK_H_

#include <cstddef>
#include <cstdint>

#include "url_database/load/load_arena.h"

namespace um {
namespace db {
namespace mask {

struct TrieFrame {
  TrieFrame* parent;
  LoadArena::Block* block;  // set when this frame opened its block
  uint8_t* savedCursor;     // the stack's cursor and limit before that block
  uint8_t* savedLimit;
  uint64_t nodeStart;   // the node's first record in the trie (write pass)
  uint32_t edgeLength;  // symbols on the edge that reached the node
  uint32_t nextChild;   // index of the next child to visit
  uint32_t childCount;  // children; boundaries() holds childCount + 1 positions
  uint32_t reserved;

  // Child i is the records [boundaries()[i], boundaries()[i + 1]).
  size_t* boundaries() { return reinterpret_cast<size_t*>(this + 1); }
};

class TrieFrameStack {
 public:
  explicit TrieFrameStack(LoadArena& arena) : arena_(arena) {}
  TrieFrameStack(const TrieFrameStack&) = delete;
  TrieFrameStack& operator=(const TrieFrameStack&) = delete;
  // Gives back the blocks of frames still on the stack (a failed build).
  ~TrieFrameStack();

  // A new top frame with room for `boundaryCount` positions; its parent is
  // the previous top. Throws std::bad_alloc.
  TrieFrame* Push(uint32_t boundaryCount);
  // Drops the top frame; a block goes back to the arena with its first frame.
  void Pop();
  TrieFrame* top() const { return top_; }

 private:
  LoadArena& arena_;
  LoadArena::BlockList blocks_;
  uint8_t* cursor_ = nullptr;
  uint8_t* limit_ = nullptr;
  TrieFrame* top_ = nullptr;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_TRIE_FRAME_STACK_H_