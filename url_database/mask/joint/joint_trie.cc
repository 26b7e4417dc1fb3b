/*
 * Walks from the root one symbol at a time, adding a node where none fits, so sequences share
 * their common prefixes. The end node is numbered on its first arrival.
 */
#include "url_database/mask/joint/joint_trie.h"

#include <stdexcept>

namespace um {
namespace db {
namespace mask {
namespace joint {

uint32_t JointTrie::Insert(const int32_t* symbols, size_t count) {
  if (count == 0) throw std::invalid_argument("empty mask sequence");
  TrieBuildNode* node = &root_;
  for (size_t i = 0; i < count; ++i) {
    const int32_t symbol = symbols[i];
    // Holding the link rather than the node lets one insertion serve the head, middle and end.
    TrieBuildNode** link = &node->firstChild;
    while (*link && (*link)->symbol < symbol) link = &(*link)->nextSibling;
    if (!*link || (*link)->symbol != symbol) {
      TrieBuildNode* child = nodes_.New();
      child->symbol = symbol;
      child->nextSibling = *link;
      *link = child;
      ++node->childCount;
    }
    node = *link;
  }
  // After `abc` gets id 0, `ab` adds no node but still receives id 1.
  if (!node->accepting) {
    if (nextId_ >= kMaxIds) throw std::out_of_range("too many mask sequences");
    node->accepting = true;
    node->id = nextId_++;
  }
  return node->id;
}

}  // namespace joint
}  // namespace mask
}  // namespace db
}  // namespace um
