/*
 * Owns a trie's words as one C-allocator block and appends nodes to it. Sizes are rounded to whole
 * words and capped so that every offset fits an i32. AppendNode writes a node at the cursor, then
 * patches the node's distance into a slot that its parent left zero, so parents must be appended
 * before their children. The cursor it returns is where the next node goes, and the cursor a node
 * was given serves as parentStart for its children.
 */
#include "url_database/mask/packed_trie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "url_database/mask/packed_trie_layout.h"

namespace um {
namespace db {
namespace mask {

namespace {

// At least one word, so that the words always have an address.
size_t ByteCount(uint64_t words) { return static_cast<size_t>(words > 0 ? words : 1) * 4; }

}  // namespace

void PackedTrie::Free::operator()(uint32_t* words) const { std::free(words); }

PackedTrie::PackedTrie(uint64_t size) : PackedTrie(size, UnfilledTag{}) {
  std::memset(words_.get(), 0, ByteCount(wordCount_));
}

PackedTrie::PackedTrie(uint64_t size, UnfilledTag) {
  if (size > kMaxSize) throw std::out_of_range("packed trie too large");
  // Rounds up: 5 bytes become 2 words, so size() then answers 8.
  const uint64_t words = (size + 3) / 4;
  words_.reset(static_cast<uint32_t*>(std::malloc(ByteCount(words))));
  if (!words_) throw std::bad_alloc();
  wordCount_ = words;
}

PackedTrie PackedTrie::Unfilled(uint64_t size) { return PackedTrie(size, UnfilledTag{}); }

PackedTrie PackedTrie::Adopt(void* block, uint64_t size) {
  // Rounds down, unlike the other sizes, since the block holds no bytes past `size`: 10 bytes
  // count as 2 words.
  const uint64_t words = std::min(size, kMaxSize) / 4;
  if (block == nullptr || words == 0) {
    std::free(block);
    return PackedTrie(0, UnfilledTag{});
  }
  // Takes the block before anything can throw.
  PackedTrie trie;
  trie.words_.reset(static_cast<uint32_t*>(block));
  trie.wordCount_ = words;
  return trie;
}

PackedTrie::PackedTrie(PackedTrie&& other) noexcept
    : words_(std::move(other.words_)), wordCount_(other.wordCount_) {
  // Moving the pointer empties it but leaves the plain count, which must be cleared for size() to
  // match.
  other.wordCount_ = 0;
}

PackedTrie& PackedTrie::operator=(PackedTrie&& other) noexcept {
  words_ = std::move(other.words_);
  wordCount_ = other.wordCount_;
  other.wordCount_ = 0;
  return *this;
}

void PackedTrie::Resize(uint64_t size) {
  if (size > kMaxSize) throw std::out_of_range("packed trie too large");
  const uint64_t words = (size + 3) / 4;
  void* resized = std::realloc(words_.get(), ByteCount(words));
  if (resized == nullptr) throw std::bad_alloc();
  // A successful realloc has already disposed of the old pointer, so it is released first; a plain
  // reset would free it again. On failure the throw above comes while the old block is still
  // owned.
  static_cast<void>(words_.release());
  words_.reset(static_cast<uint32_t*>(resized));
  wordCount_ = words;
}

uint64_t PackedTrie::AppendNode(PackedTrie& trie, uint64_t cursor, const NodeDescriptor& node,
                                uint32_t id, const EdgeRun& run, int64_t parentStart,
                                uint32_t childIndex) {
  const uint64_t chainSize = run.chainLength > 0 ? node_layout::ChainSize(run.chainLength) : 0;
  const uint64_t branchingSize =
      node_layout::BranchingSize(node.labelled, node.accepting, node.starChild, node.anyByteChild);
  const uint64_t end = cursor + chainSize + branchingSize;
  // Checked before the first write, so a node that does not fit leaves the buffer untouched.
  if (cursor % 4 != 0 || cursor > trie.size() || end > trie.size()) {
    throw std::out_of_range("PackedTrie::AppendNode");
  }
  uint8_t* base = trie.data();

  uint8_t* record = base + cursor;
  // Padding and placeholders are zero whatever the trie held.
  std::memset(record, 0, static_cast<size_t>(end - cursor));
  if (run.chainLength > 0) {
    record[0] = node_layout::kChain;
    node_layout::set_tag_cnt(record, run.chainLength);
    std::memcpy(record + 2, run.chain, run.chainLength);
    record += chainSize;
  }
  // The flags and the count go in before the id, because IdOffset is worked out from the record
  // itself.
  record[0] = static_cast<uint8_t>((node.starChild ? node_layout::kStarChild : 0) |
                                   (node.anyByteChild ? node_layout::kAnyByteChild : 0) |
                                   (node.accepting ? node_layout::kAccepting : 0));
  node_layout::set_tag_cnt(record, node.labelled);
  if (node.accepting) node_layout::WriteU32(record + node_layout::IdOffset(record), id);

  if (parentStart != kNoParent && run.kind != EdgeRun::kNone) {
    if (parentStart < 0 || static_cast<uint64_t>(parentStart) + 4 > cursor) {
      throw std::out_of_range("PackedTrie::AppendNode");
    }
    uint64_t parentAt = static_cast<uint64_t>(parentStart);
    // parentStart names the parent's first record, which may be a chain; the child slots are in
    // the branching record behind it.
    if (node_layout::IsChain(base + parentAt)) {
      parentAt += node_layout::ChainSize(node_layout::TagCount(base + parentAt));
    }
    if (parentAt + 4 > cursor) throw std::out_of_range("PackedTrie::AppendNode");
    uint8_t* parent = base + parentAt;
    // Offsets count from the parent's branching record to this node's first record, chain
    // included: a parent record at 40 and a node at 100 store 60.
    const int32_t value = static_cast<int32_t>(cursor - parentAt);
    const uint8_t flags = parent[0];
    const uint32_t t = node_layout::TagCount(parent);
    auto fix = [&](uint64_t slot) {
      if (parentAt + slot + 4 > trie.size()) throw std::out_of_range("PackedTrie::AppendNode");
      node_layout::WriteI32(parent + slot, value);
    };
    switch (run.kind) {
      case EdgeRun::kAnyRun:
        if (flags & node_layout::kStarChild) {
          fix(node_layout::StarSlot(parent));
        }
        break;
      case EdgeRun::kAnyByte:
        if (flags & node_layout::kAnyByteChild) {
          fix(node_layout::AnyByteSlot(parent));
        }
        break;
      case EdgeRun::kByte: {
        // Wildcard children take the lowest indexes, so they are subtracted to get the label
        // position. With both present, childIndex 3 gives i = 1: the label goes to parent[3] and
        // the offset 4 bytes into the offsets. Signed arithmetic lets a too small index turn
        // negative and be skipped.
        const int64_t wildcards = ((flags & node_layout::kStarChild) ? 1 : 0) +
                                  ((flags & node_layout::kAnyByteChild) ? 1 : 0);
        const int64_t i = int64_t{childIndex} - wildcards;
        if (i >= 0 && i < int64_t{t}) {
          fix(node_layout::OffsetsStart(parent) + 4 * static_cast<uint64_t>(i));
          parent[2 + i] = run.byte;
        }
        break;
      }
      case EdgeRun::kNone:
        break;
    }
  }
  return end;
}

}  // namespace mask
}  // namespace db
}  // namespace um
