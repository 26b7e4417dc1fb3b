/*
 * Lays a build trie out in two breadth-first passes: the first adds up node and chain sizes, the
 * second appends the nodes into a trie of that size. Both passes take children from LegacyChildren
 * and fold single-child paths with Chain, so they visit the same nodes in the same order. A change
 * to the folding or the sizes must reach both, or the closing check throws. The order also puts a
 * parent's offset on record before its children are written.
 */
#include "tests/support/mask/legacy_trie_layout.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "url_database/mask/packed_trie_layout.h"

namespace rzk::test {

using um::db::mask::kAnyByteSymbol;
using um::db::mask::kAnyRunSymbol;
using um::db::mask::PackedTrie;
using um::db::mask::TrieBuildNode;

namespace {

// The children of a node in legacy order: `*`, `?`, then bytes unsigned.
std::vector<const TrieBuildNode*> LegacyChildren(const TrieBuildNode* node) {
  std::vector<const TrieBuildNode*> children;
  for (const TrieBuildNode* c = node->firstChild; c; c = c->nextSibling) children.push_back(c);
  // Bytes rank from 2 (0x00) to 257 (0xFF); the unsigned cast keeps 0x80 and above behind ASCII.
  auto rank = [](const TrieBuildNode* c) {
    if (c->symbol == kAnyRunSymbol) return 0;
    if (c->symbol == kAnyByteSymbol) return 1;
    return 2 + static_cast<uint8_t>(c->symbol);
  };
  std::sort(children.begin(), children.end(),
            [&](const TrieBuildNode* x, const TrieBuildNode* y) { return rank(x) < rank(y); });
  return children;
}

// Sibling order does not matter here, since the descriptor holds flags and a count of literal
// children.
PackedTrie::NodeDescriptor DescriptorOf(const TrieBuildNode* node) {
  PackedTrie::NodeDescriptor d;
  d.accepting = node->accepting;
  for (const TrieBuildNode* c = node->firstChild; c; c = c->nextSibling) {
    if (c->symbol == kAnyRunSymbol) {
      d.starChild = true;
    } else if (c->symbol == kAnyByteSymbol) {
      d.anyByteChild = true;
    } else {
      ++d.labelled;
    }
  }
  return d;
}

// The end node of the chain from `child` and its chain bytes.
const TrieBuildNode* Chain(const TrieBuildNode* child, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const TrieBuildNode* node = child;
  // Folding stops at an accepting node, a branch, a leaf or a wildcard child, because those need a
  // node of their own. The child's own symbol is not in bytes but counts towards the limit, hence
  // the + 1. Example: a, b, c in a row with c accepting gives bytes "bc" and returns c.
  while (node->childCount == 1 && !node->accepting && bytes->size() + 1 < PackedTrie::kChainLimit &&
         um::db::mask::IsLiteralSymbol(node->firstChild->symbol)) {
    node = node->firstChild;
    bytes->push_back(static_cast<uint8_t>(node->symbol));
  }
  return node;
}

uint64_t Size(const PackedTrie::NodeDescriptor& d) {
  return um::db::mask::node_layout::BranchingSize(d.labelled, d.accepting, d.starChild,
                                                  d.anyByteChild);
}

}  // namespace

PackedTrie LegacyLayout(const TrieBuildNode* root) {
  std::vector<uint8_t> chain;
  uint64_t total = Size(DescriptorOf(root));
  std::vector<const TrieBuildNode*> queue{root};
  for (size_t head = 0; head < queue.size(); ++head) {
    for (const TrieBuildNode* child : LegacyChildren(queue[head])) {
      const TrieBuildNode* end = Chain(child, &chain);
      // Chain bytes take extra room only when there are some; the node itself is sized from the
      // chain's end, not from the child it starts at.
      if (!chain.empty()) total += um::db::mask::node_layout::ChainSize(chain.size());
      total += Size(DescriptorOf(end));
      queue.push_back(end);
    }
  }
  PackedTrie trie(total);
  // The root sits at offset 0 with an empty edge run and no parent; the returned cursor is where
  // the next node goes.
  uint64_t cursor =
      PackedTrie::AppendNode(trie, 0, DescriptorOf(root), root->id, {}, PackedTrie::kNoParent, 0);
  std::vector<std::pair<const TrieBuildNode*, uint64_t>> nodes{{root, 0}};
  for (size_t head = 0; head < nodes.size(); ++head) {
    const std::vector<const TrieBuildNode*> children = LegacyChildren(nodes[head].first);
    for (uint32_t i = 0; i < children.size(); ++i) {
      const TrieBuildNode* end = Chain(children[i], &chain);
      PackedTrie::EdgeRun run;
      run.kind = children[i]->symbol == kAnyRunSymbol    ? PackedTrie::EdgeRun::kAnyRun
                 : children[i]->symbol == kAnyByteSymbol ? PackedTrie::EdgeRun::kAnyByte
                                                         : PackedTrie::EdgeRun::kByte;
      // For a wildcard edge the kind tells what it matches, and this byte is just the truncated
      // symbol.
      run.byte = static_cast<uint8_t>(children[i]->symbol);
      // Points into the buffer that the next Chain call overwrites, so the run is good for this
      // iteration only.
      run.chain = chain.data();
      run.chainLength = static_cast<uint32_t>(chain.size());
      // Kept before the cursor moves on: this node's children will name it as their parent offset.
      const uint64_t start = cursor;
      cursor = PackedTrie::AppendNode(trie, cursor, DescriptorOf(end), end->id, run,
                                      static_cast<int64_t>(nodes[head].second), i);
      nodes.emplace_back(end, start);
    }
  }
  if (cursor != trie.size())
    throw std::logic_error("legacy layout: size pass and write pass differ");
  return trie;
}

}  // namespace rzk::test
