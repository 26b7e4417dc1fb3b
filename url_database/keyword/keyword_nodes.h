// Reading the packed keyword automaton. The buffer holds one node per state
// in depth-first pre-order; every node starts with a little-endian u32 header:
//   bit 0     compact node (one child or none), clear for a full node
//   bit 1     own output
//   bit 2     chain output (no own output, but the failure target reports)
//   bits 3-31 signed failure offset (target position - node position), 0 for
//             the root only
// Compact nodes: +4 label, +5 output index when bit 1 is set; the only child
// follows directly behind the node. A compact node with bits 1 and 2 both set
// is a leaf: output index at +4, no label, no child. Full nodes: +4 child
// count - 1, +5 the n labels ascending, then n i32 child offsets, then the
// output index when bit 1 is set.
//
// The buffer is built by the library itself at commit, so these readers
// trust it; they are pure functions, safe from any number of threads.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_NODES_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_NODES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace um::db::keyword_nodes {

constexpr uint32_t kCompact = 1;
constexpr uint32_t kOwnOutput = 2;
constexpr uint32_t kChainOutput = 4;
constexpr uint32_t kLeaf = kCompact | kOwnOutput | kChainOutput;
constexpr uint32_t kKindBits = 7;
// Largest node total; failure offsets of such a buffer fit 29 signed bits.
constexpr uint64_t kMaxTrieBytes = 0xfffffff;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed format is little-endian");

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline int32_t FailureOffset(uint32_t header) { return static_cast<int32_t>(header) >> 3; }

inline bool IsLeaf(uint32_t header) { return (header & kLeaf) == kLeaf; }

// Index of `label` among the `count` ascending labels, or `count`. Compares
// 16 labels at a time: the same answer as a scan or a binary search, without
// their hard-to-predict branches.
inline uint32_t FindLabel(const uint8_t* labels, uint32_t count, uint8_t label) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(label));
  uint32_t base = 0;
  for (; base + 16 <= count; base += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(labels + base));
    const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle)));
    if (hits != 0) return base + static_cast<uint32_t>(__builtin_ctz(hits));
  }
  for (; base < count; ++base) {
    if (labels[base] == label) return base;
  }
  return count;
}

// Position of the child of the node at `pos` on `label`, or 0 when it has
// none (a child always lies behind its parent, so 0 never names a child).
inline uint32_t FindChild(const uint8_t* nodes, uint32_t pos, uint8_t label) {
  const uint8_t* node = nodes + pos;
  const uint32_t header = Load32(node);
  if (header & kCompact) {
    if (IsLeaf(header) || node[4] != label) return 0;
    return pos + ((header & kOwnOutput) ? 9 : 5);
  }
  const uint32_t count = node[4] + 1u;
  const uint8_t* labels = node + 5;
  const uint32_t index = FindLabel(labels, count, label);
  if (index == count) return 0;
  return pos + Load32(labels + count + 4 * index);
}

// Output index of a node that has bit 1 set.
inline uint32_t OutputIndex(const uint8_t* nodes, uint32_t pos) {
  const uint8_t* node = nodes + pos;
  const uint32_t header = Load32(node);
  if (header & kCompact) return Load32(node + (IsLeaf(header) ? 4 : 5));
  const uint32_t count = node[4] + 1u;
  return Load32(node + 5 + 5 * count);
}

// Calls visit(label, child position) for every child in label order.
template <typename Visit>
inline void ForEachChild(const uint8_t* nodes, uint32_t pos, Visit&& visit) {
  const uint8_t* node = nodes + pos;
  const uint32_t header = Load32(node);
  if (header & kCompact) {
    if (!IsLeaf(header)) visit(node[4], pos + ((header & kOwnOutput) ? 9 : 5));
    return;
  }
  const uint32_t count = node[4] + 1u;
  for (uint32_t i = 0; i < count; ++i) {
    visit(node[5 + i], pos + Load32(node + 5 + count + 4 * i));
  }
}

// Size of the node at `pos`.
inline uint32_t NodeSize(const uint8_t* nodes, uint32_t pos) {
  const uint32_t header = Load32(nodes + pos);
  if (header & kCompact) {
    if (IsLeaf(header)) return 8;
    return (header & kOwnOutput) ? 9 : 5;
  }
  const uint32_t count = nodes[pos + 4] + 1u;
  return 5 + 5 * count + ((header & kOwnOutput) ? 4 : 0);
}

// The positions of every node of a buffer, in pre-order:
//   for (uint32_t pos : NodePositions(nodes, size)) ...
// The nodes lie back to back; the buffer's rounding (at most 3 bytes) is
// shorter than any node, so the walk ends where fewer than 5 bytes remain.
class NodePositions {
 public:
  NodePositions(const uint8_t* nodes, size_t size) : nodes_(nodes), size_(size) {}

  struct End {};
  class Iterator {
   public:
    Iterator(const uint8_t* nodes, size_t size) : nodes_(nodes), size_(size) {}
    uint32_t operator*() const { return static_cast<uint32_t>(pos_); }
    Iterator& operator++() {
      pos_ += NodeSize(nodes_, static_cast<uint32_t>(pos_));
      return *this;
    }
    bool operator!=(End) const { return pos_ + 5 <= size_; }

   private:
    const uint8_t* nodes_;
    size_t size_;
    size_t pos_ = 0;
  };

  Iterator begin() const { return Iterator(nodes_, size_); }
  End end() const { return End{}; }

 private:
  const uint8_t* nodes_;
  size_t size_;
};

}  // namespace um::db::keyword_nodes

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_NODES_H_