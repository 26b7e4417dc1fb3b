// A node of a load-phase mask trie, the input of the breadth-first writer
// (PackedTrie::Measure and PackedTrie::Write).
//
// Each node holds the symbol of the edge that reaches it, its children as a
// singly linked sibling list in ascending signed symbol order (so literal
// bytes come in signed byte order and the `*` and `?` children last), an
// accepting flag with the id of the sequence that ends here, and the packed
// position that Measure assigns. Nodes are owned by whoever builds the trie.

#ifndef RZK_URL_DATABASE_MASK_PACKED_TRIE_BUILD_NODE_H_
#define RZK_URL_DATABASE_MASK_PACKED_TRIE_BUILD_NODE_H_

#include <cstdint>

namespace um {
namespace db {
namespace mask {

// Symbols of a mask sequence in the 32-bit symbol buffers. A literal byte is
// its value sign-extended from 8 bits (0x80..0xFF become -128..-1).
constexpr int32_t kAnyRunSymbol = 0x100000;   // `*`: any run of bytes, empty included
constexpr int32_t kAnyByteSymbol = 0x100001;  // `?`: exactly one byte

inline bool IsLiteralSymbol(int32_t symbol) {
  return symbol != kAnyRunSymbol && symbol != kAnyByteSymbol;
}

inline int32_t LiteralSymbol(uint8_t byte) { return static_cast<int8_t>(byte); }

struct TrieBuildNode {
  int32_t symbol = 0;
  uint32_t id = 0;
  uint32_t position = 0;
  uint32_t childCount = 0;
  bool accepting = false;
  TrieBuildNode* firstChild = nullptr;
  TrieBuildNode* nextSibling = nullptr;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_PACKED_TRIE_BUILD_NODE_H_