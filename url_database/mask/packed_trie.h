// PackedTrie: the packed node buffer of a committed URL-mask engine.
//
// One contiguous buffer allocated as whole 32-bit words, holding node_layout
// records (packed_trie_layout.h) with the root at offset 0; zero-filled
// unless made (or adopted) for an append writer that writes every byte.
// Written once at commit by one of two writers, then only read:
//  - the joint engine's breadth-first writer over a load-phase trie
//    (Measure, then Write into a trie of the measured size; children in
//    ascending signed symbol order, byte labels in signed order);
//  - the legacy engine's append writer (AppendNode), called once per node,
//    parents before children, labels in unsigned order, `*` child first;
//    it writes every byte of a node, padding included, so a trie that it
//    fills from offset 0 to its size needs no zero fill first.
//
// Child offsets are i32, so a trie holds at most kMaxSize bytes: sizes are
// computed in 64 bits and a larger trie is std::out_of_range, never wrapped.
// A record count above 255 is std::out_of_range "node_layout::set_tag_cnt()".
//
// Thread safety: any number of readers once written; writing is exclusive.

#ifndef RZK_URL_DATABASE_MASK_PACKED_TRIE_H_
#define RZK_URL_DATABASE_MASK_PACKED_TRIE_H_

#include <cstdint>
#include <memory>

#include "url_database/mask/packed_trie_build_node.h"

namespace um {
namespace db {
namespace mask {

class PackedTrie {
 public:
  static constexpr uint64_t kMaxSize = 0x7FFFFFFC;  // largest i32 offset, word-aligned
  static constexpr uint32_t kChainLimit = 255;      // symbols collected per chain, edge included

  // A trie of `size` zero bytes (rounded up to whole words). Throws
  // std::out_of_range when the size exceeds kMaxSize.
  explicit PackedTrie(uint64_t size);
  // A trie of `size` bytes (rounded up to whole words) of unspecified
  // contents, for a writer that writes all of them. Throws like the above,
  // and std::bad_alloc.
  static PackedTrie Unfilled(uint64_t size);
  // A trie over `block`, `size` bytes from the C allocator (malloc/realloc)
  // of unspecified contents, which it takes over (and frees); a size above
  // kMaxSize or not a multiple of 4 counts as the whole words up to
  // kMaxSize within it. Null or empty takes a word of its own (and frees
  // the block). Throws std::bad_alloc only then, having freed the block.
  static PackedTrie Adopt(void* block, uint64_t size);

  // A moved-from trie is empty.
  PackedTrie(PackedTrie&& other) noexcept;
  PackedTrie& operator=(PackedTrie&& other) noexcept;

  // Makes the trie `size` bytes (rounded up to whole words), keeping the
  // bytes that both sizes hold; grown bytes are unspecified. Lets an append
  // writer grow the trie as it goes and trim it to what it wrote. Throws
  // std::out_of_range above kMaxSize and std::bad_alloc, and then leaves
  // the trie as it was.
  void Resize(uint64_t size);

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words_.get()); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words_.get()); }
  uint64_t size() const { return wordCount_ * 4; }

  // ---- Joint writer ----

  // Size pass: assigns every end node its position (breadth-first, children
  // in list order, chains collapsed up to `limit` symbols) and answers the
  // total byte size. Throws std::out_of_range once the size passes kMaxSize.
  static uint64_t Measure(TrieBuildNode* root, uint32_t limit = kChainLimit);
  // Write pass over the same trie (same traversal and chains as Measure)
  // into `trie`, which must be zeroed and at least the measured size.
  static void Write(const TrieBuildNode* root, PackedTrie& trie, uint32_t limit = kChainLimit);
  // Writes one end node at its position in `destination`: its chain record
  // when more than one symbol was collected (`chain` holds them, the edge's
  // own symbol first), then its branching record, whose offsets lead to the
  // end nodes of its children's chains (followed up to `limit` symbols).
  static void WriteNode(uint8_t* destination, const TrieBuildNode& node, const int32_t* chain,
                        uint32_t chainLength, uint32_t limit);
  // Measure, allocation and Write in one; for a root with children.
  static PackedTrie Build(TrieBuildNode* root);

  // ---- Legacy writer ----

  struct NodeDescriptor {
    uint32_t labelled = 0;  // t, the labelled (literal) children
    bool accepting = false;
    bool starChild = false;
    bool anyByteChild = false;
  };

  // The symbols of the edge that reaches a node: the first labels the edge in
  // the parent, the chain bytes (all literals, at most 254) follow it.
  struct EdgeRun {
    enum Kind : uint8_t { kNone, kByte, kAnyRun, kAnyByte };
    Kind kind = kNone;  // kNone only for the root
    uint8_t byte = 0;   // the label of a kByte edge
    const uint8_t* chain = nullptr;
    uint32_t chainLength = 0;
  };

  static constexpr int64_t kNoParent = -1;

  // Appends one node at byte offset `cursor` (a multiple of 4): a chain
  // record when the run has chain bytes, then the branching record with the
  // id when accepting and zeroed label/offset placeholders; every byte of
  // the node is written. With a parent
  // (the offset of the parent's first record), fixes this node's edge in the
  // parent's branching record: `childIndex` counts the `*` child first, the
  // `?` child second, then the labelled children in ascending order; a
  // position the parent does not have is left alone. The node's first record
  // starts at `cursor`; answers the cursor past the node. Throws
  // std::out_of_range when the node would not fit the trie.
  static uint64_t AppendNode(PackedTrie& trie, uint64_t cursor, const NodeDescriptor& node,
                             uint32_t id, const EdgeRun& run, int64_t parentStart,
                             uint32_t childIndex);

 private:
  struct UnfilledTag {};
  PackedTrie(uint64_t size, UnfilledTag);
  PackedTrie() = default;  // empty, as a moved-from trie

  struct Free {
    void operator()(uint32_t* words) const;
  };
  // From the C allocator, so that Resize can grow and trim large tries in
  // place.
  std::unique_ptr<uint32_t[], Free> words_;
  uint64_t wordCount_ = 0;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_PACKED_TRIE_H_