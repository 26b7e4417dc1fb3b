/*
 * Recognises category-weight sets that were met before, and makes the views through which readers
 * follow the current image's links. Tree nodes hold only a set index; the pairs themselves are
 * read from the arrays of CategoryWeightSets, so an index must have its end offset there before
 * the next search. A new set goes through FindSet, CarveNode and InsertBefore, in that order.
 */
#include "url_database/category/category_sets_load_phase.h"

#include <algorithm>
#include <cstring>

#include <boost/intrusive/rbtree_algorithms.hpp>

#include "url_database/category/category_weight_sets.h"
#include "url_database/load/rb_tree_node_traits.h"

namespace um {
namespace db {
namespace {

using SetNode = CategorySetsLoadPhase::SetNode;

using SetNodeTraits = RbTreeNodeTraits<SetNode, uint32_t, &SetNode::parent, &SetNode::left,
                                       &SetNode::right, &SetNode::colour>;

using Tree = boost::intrusive::rbtree_algorithms<SetNodeTraits>;

// A pair sequence in the pair array. Sequences order lexicographically by
// pairs read as category * 256 + weight, which is byte order; a proper
// prefix orders first.
struct Sequence {
  const CategoryWeightPair* data;
  size_t length;
};

// Compares the common prefix first: a one-pair set orders before a two-pair set that starts with
// the same pair.
bool Less(const Sequence& a, const Sequence& b) {
  const size_t common = std::min(a.length, b.length);
  const int order = std::memcmp(a.data, b.data, common * sizeof(CategoryWeightPair));
  if (order != 0) return order < 0;
  return a.length < b.length;
}

}  // namespace

CategorySetsLoadPhase::CategorySetsLoadPhase(LoadArena& arena, CategoryWeightSets& sets,
                                             const Database* database)
    : arena_(arena), nodes_(arena, sizeof(SetNode), 8), sets_(sets), database_(database) {
  Tree::init_header(&treeHeader_);
}

CategorySetsLoadPhase::~CategorySetsLoadPhase() {
  if (sectionBlock_ != nullptr) {
    LoadArena::BlockList::Unlink(sectionBlock_);
    arena_.Release(sectionBlock_);
  }
}

// Past the end, `base` is clamped and the view has no links. With 10 link bytes and a base of 6,
// three links are skipped and two are available.
CategoryLinkView CategorySetsLoadPhase::LinksFrom(uint64_t base) const {
  CategoryLinkView view;
  view.database = database_;
  if (sectionBlock_ == nullptr) return view;
  view.sets = setCopy();
  const uint64_t linkCount = linkBytes_ / 2;
  const uint64_t skipped = std::min(base / 2, linkCount);
  view.links = setCopy() + setSize_ + BitmapBytes(setSize_) + 2 * skipped;
  view.available = linkCount - skipped;
  return view;
}

int64_t CategorySetsLoadPhase::FindSet(uint32_t begin, uint32_t end, SetNode** hint) const {
  const auto& pairs = sets_.pairs_;
  const auto& offsets = sets_.offsets_;
  const Sequence key{pairs.data() + begin, end - begin};
  auto sequenceOf = [&](const SetNode* node) {
    return Sequence{pairs.data() + offsets[node->index],
                    offsets[node->index + 1] - offsets[node->index]};
  };
  SetNode* header = const_cast<SetNode*>(&treeHeader_);
  // Finds the first set not less than the key; it equals the key if the key is not less than it
  // either.
  SetNode* found = Tree::lower_bound(header, key, [&](const SetNode* node, const Sequence& k) {
    return Less(sequenceOf(node), k);
  });
  *hint = found;
  // The header stands for the end and names no set, so it must be ruled out before its index is
  // used.
  if (found != header && !Less(key, sequenceOf(found))) return found->index;
  return -1;
}

CategorySetsLoadPhase::SetNode* CategorySetsLoadPhase::CarveNode() {
  return static_cast<SetNode*>(nodes_.Append());
}

void CategorySetsLoadPhase::InsertBefore(SetNode* hint, SetNode* node, uint32_t index) {
  node->index = index;
  Tree::insert_before(&treeHeader_, hint, node);
}

// The header is reset too, since it would still point at the cleared nodes.
void CategorySetsLoadPhase::DropTree() {
  nodes_.Clear();
  Tree::init_header(&treeHeader_);
}

}  // namespace db
}  // namespace um
