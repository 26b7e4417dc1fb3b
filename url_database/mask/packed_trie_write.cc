// The joint engine's breadth-first writer of packed tries.

#include <stdexcept>
#include <vector>

#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_layout.h"

namespace um {
namespace db {
namespace mask {
namespace {

// The counts that fix a branching record's size and slots. Measure and WriteNode both derive them
// through ShapeOf, so the space reserved and the bytes written agree.
struct Shape {
  uint64_t labelled = 0;
  bool star = false;
  bool anyByte = false;
};

Shape ShapeOf(const TrieBuildNode& node) {
  Shape shape;
  for (const TrieBuildNode* child = node.firstChild; child; child = child->nextSibling) {
    if (child->symbol == kAnyRunSymbol) {
      shape.star = true;
    } else if (child->symbol == kAnyByteSymbol) {
      shape.anyByte = true;
    } else {
      ++shape.labelled;
    }
  }
  return shape;
}

// For 3 literal children, a `*` child and an id, this gives 8 for the header and labels, 4 for the
// id and 16 for the offsets: 28 bytes.
uint64_t BranchingSize(const TrieBuildNode& node) {
  const Shape shape = ShapeOf(node);
  return node_layout::BranchingSize(shape.labelled, node.accepting, shape.star, shape.anyByte);
}

// Follows the chain that starts at `child`: while the node has exactly one
// child, is not accepting, fewer than `limit` symbols are collected and the
// only child's edge is a literal, move on. Collects the symbols (the edge's
// own first) into `symbols` when given; answers the end node.
template <class Node>
Node* FollowChain(Node* child, uint32_t limit, std::vector<int32_t>* symbols, uint32_t* count) {
  // The count includes the edge into `child`, which may be a wildcard; that symbol belongs in the
  // parent's record, not in the chain.
  Node* node = child;
  uint32_t collected = 1;
  if (symbols) {
    symbols->clear();
    symbols->push_back(node->symbol);
  }
  // An accepting node ends the chain because only a branching record can hold an id. A limit of
  // 256 leaves at most 255 chain labels, the most the count byte can store.
  while (node->childCount == 1 && !node->accepting && collected < limit &&
         IsLiteralSymbol(node->firstChild->symbol)) {
    node = node->firstChild;
    ++collected;
    if (symbols) symbols->push_back(node->symbol);
  }
  *count = collected;
  return node;
}

}  // namespace

// Assigns positions in breadth-first order, `size` being the next free offset. For the single mask
// "abc", the root takes 8 bytes, the chain for "bc" 4 and the accepting leaf 8: the leaf's
// position is 8 and the total 20. Nodes inside a chain get no position and are not queued.
uint64_t PackedTrie::Measure(TrieBuildNode* root, uint32_t limit) {
  uint64_t size = BranchingSize(*root);
  root->position = 0;
  std::vector<TrieBuildNode*> queue{root};
  for (size_t head = 0; head < queue.size(); ++head) {
    for (TrieBuildNode* child = queue[head]->firstChild; child; child = child->nextSibling) {
      uint32_t collected = 0;
      TrieBuildNode* end = FollowChain(child, limit, nullptr, &collected);
      // Checked before the narrowing to 32 bits; the check after the loop covers the last record
      // added.
      if (size > kMaxSize) throw std::out_of_range("packed trie too large");
      end->position = static_cast<uint32_t>(size);
      if (collected > 1) size += node_layout::ChainSize(collected - 1);
      size += BranchingSize(*end);
      queue.push_back(end);
    }
  }
  if (size > kMaxSize) throw std::out_of_range("packed trie too large");
  return size;
}

void PackedTrie::WriteNode(uint8_t* destination, const TrieBuildNode& node, const int32_t* chain,
                           uint32_t chainLength, uint32_t limit) {
  uint8_t* record = destination + node.position;
  // Offsets count from the branching record, while the node's position is that of its chain record
  // if it has one, so the chain's size is added below.
  uint64_t branchingAt = node.position;
  if (chainLength > 1) {
    const uint32_t n = chainLength - 1;
    record[0] = node_layout::kChain;
    node_layout::set_tag_cnt(record, n);
    // chain[0] is the edge already stored in the parent, so labels start at chain[1]. The cast
    // undoes the sign extension: -128 becomes 0x80 again.
    for (uint32_t i = 0; i < n; ++i) record[2 + i] = static_cast<uint8_t>(chain[i + 1]);
    record += node_layout::ChainSize(n);
    branchingAt += node_layout::ChainSize(n);
  }

  const Shape shape = ShapeOf(node);
  record[0] = static_cast<uint8_t>((shape.star ? node_layout::kStarChild : 0) |
                                   (shape.anyByte ? node_layout::kAnyByteChild : 0) |
                                   (node.accepting ? node_layout::kAccepting : 0));
  // Throws when a node has more than 255 literal children.
  node_layout::set_tag_cnt(record, shape.labelled);
  uint8_t* labelOffsets =
      record + node_layout::LabelAreaSize(static_cast<uint32_t>(shape.labelled));
  if (node.accepting) {
    node_layout::WriteU32(labelOffsets, node.id);
    labelOffsets += 4;
  }
  uint8_t* wildcardOffsets = labelOffsets + 4 * shape.labelled;
  // Children come in ascending signed order: the literals in signed byte
  // order, then `*`, then `?`, which is the order of the offset slots.
  uint32_t label = 0;
  for (const TrieBuildNode* child = node.firstChild; child; child = child->nextSibling) {
    uint32_t collected = 0;
    // Finds the same end node that Measure gave a position, which holds only if both use the same
    // limit.
    const TrieBuildNode* end = FollowChain(child, limit, nullptr, &collected);
    const int32_t offset = static_cast<int32_t>(int64_t{end->position} - int64_t(branchingAt));
    if (IsLiteralSymbol(child->symbol)) {
      record[2 + label] = static_cast<uint8_t>(child->symbol);
      node_layout::WriteI32(labelOffsets + 4 * label, offset);
      ++label;
    } else if (child->symbol == kAnyRunSymbol) {
      node_layout::WriteI32(wildcardOffsets, offset);
    } else {
      // The `?` slot follows the `*` slot, or takes its place when there is no `*` child.
      node_layout::WriteI32(wildcardOffsets + (shape.star ? 4 : 0), offset);
    }
  }
}

// Requires positions from a Measure call with the same limit on an unchanged trie. Each record is
// checked against the buffer before it is written; if one does not fit, the exception leaves the
// earlier records in place.
void PackedTrie::Write(const TrieBuildNode* root, PackedTrie& trie, uint32_t limit) {
  const uint64_t available = trie.size();
  auto checkFits = [available](const TrieBuildNode& node, uint32_t collected) {
    const uint64_t need = uint64_t{node.position} +
                          (collected > 1 ? node_layout::ChainSize(collected - 1) : 0) +
                          BranchingSize(node);
    if (need > available) throw std::out_of_range("packed trie too small");
  };
  checkFits(*root, 0);
  WriteNode(trie.data(), *root, nullptr, 0, limit);
  std::vector<int32_t> symbols;
  std::vector<const TrieBuildNode*> queue{root};
  for (size_t head = 0; head < queue.size(); ++head) {
    for (const TrieBuildNode* child = queue[head]->firstChild; child; child = child->nextSibling) {
      uint32_t collected = 0;
      const TrieBuildNode* end = FollowChain(child, limit, &symbols, &collected);
      checkFits(*end, collected);
      WriteNode(trie.data(), *end, symbols.data(), collected, limit);
      queue.push_back(end);
    }
  }
}

// Measure stores positions in the nodes, so two builds from one set of nodes must not run at the
// same time.
PackedTrie PackedTrie::Build(TrieBuildNode* root) {
  PackedTrie trie(Measure(root, kChainLimit));
  Write(root, trie, kChainLimit);
  return trie;
}

}  // namespace mask
}  // namespace db
}  // namespace um
