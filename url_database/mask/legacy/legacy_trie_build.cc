// The commit-time build of a legacy engine's trie straight from its sorted
// pattern records: a trie node at depth d is a run of adjacent records that
// share their first d symbols, and its children are the run's groups by the
// code at d. One depth-first pass over these runs, driven by an explicit
// stack, appends the nodes' records.

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/mask/legacy/pattern_record.h"
#include "url_database/mask/legacy/pattern_records.h"
#include "url_database/mask/legacy/pattern_sort.h"
#include "url_database/mask/legacy/trie_frame_stack.h"
#include "url_database/mask/packed_trie_layout.h"

namespace um {
namespace db {
namespace mask {

namespace {

// What partitioning a run at its depth found.
struct NodeShape {
  bool accepting = false;
  bool starChild = false;
  bool anyByteChild = false;
  uint32_t labelled = 0;
  uint32_t children() const { return labelled + starChild + anyByteChild; }
  uint64_t BranchingSize() const {
    return node_layout::BranchingSize(labelled, accepting, starChild, anyByteChild);
  }
};

// Partitions records [lo, hi) at depth d; the start of every group other
// than the end group, then hi, go to `boundaries`.
NodeShape Partition(std::span<const PatternRecord> records, size_t lo, size_t hi, uint32_t d,
                    std::vector<size_t>& boundaries) {
  NodeShape shape;
  boundaries.clear();
  for (size_t start = lo; start < hi;) {
    const uint32_t code = records[start].CodeAt(d);
    // The group's end by galloping from its start: the steps stay near the
    // group, and a small group costs a few probes whatever the run's size.
    size_t below = start + 1;  // a bound of the group
    size_t step = 1;
    while (below + step < hi && records[below + step - 1].CodeAt(d) <= code) {
      below += step;
      step *= 2;
    }
    const auto first = records.begin() + static_cast<std::ptrdiff_t>(below);
    const auto last = records.begin() + static_cast<std::ptrdiff_t>(std::min(below + step, hi));
    const size_t end = static_cast<size_t>(
        std::partition_point(first, last,
                             [&](const PatternRecord& r) { return r.CodeAt(d) <= code; }) -
        records.begin());
    if (code == kCodeEnd) {
      shape.accepting = true;
    } else {
      boundaries.push_back(start);
      if (code == kCodeAnyRun) {
        shape.starChild = true;
      } else if (code == kCodeAnyByte) {
        shape.anyByteChild = true;
      } else {
        ++shape.labelled;
      }
    }
    start = end;
  }
  boundaries.push_back(hi);
  return shape;
}

// Symbols on the edge into the group [lo, hi) from depth d: the group's own
// symbol, then literals shared by the whole group, at most 255 in all, never
// past the end of the group's first (shortest) pattern.
uint32_t EdgeLength(const PatternRecord& first, const PatternRecord& last, uint32_t d) {
  const uint32_t limit = std::min<uint32_t>(PackedTrie::kChainLimit, first.length() - d);
  uint32_t length = 1;
  while (length < limit) {
    const uint32_t code = first.CodeAt(d + length);
    if (code < kCodeLiteral || code != last.CodeAt(d + length)) break;
    ++length;
  }
  return length;
}

// One child as the traversal meets it.
struct ChildVisit {
  const PatternRecord* first;  // first record of the child's group
  uint32_t depth;              // of the parent
  uint32_t edgeLength;
  uint32_t childIndex;  // `*` child first, `?` second, then labels ascending
  NodeShape shape;
  TrieFrame* parent;
  TrieFrame* frame;  // the child's own frame, or null for a leaf
};

// Visits every node but the root depth-first, parents before children and
// children in child order. `visit` sees each child after its frame (if
// any) is pushed, before its own children.
template <class Visit>
void Traverse(std::span<const PatternRecord> records, LoadArena& arena,
              const std::vector<size_t>& rootBoundaries, Visit&& visit) {
  if (rootBoundaries.size() < 2) return;
  TrieFrameStack stack(arena);
  std::vector<size_t> boundaries;
  boundaries.reserve(64);

  const uint32_t rootChildren = static_cast<uint32_t>(rootBoundaries.size() - 1);
  TrieFrame* root = stack.Push(rootChildren + 1);
  root->childCount = rootChildren;
  std::copy(rootBoundaries.begin(), rootBoundaries.end(), root->boundaries());
  root->nodeStart = 0;
  uint32_t depth = 0;

  while (TrieFrame* frame = stack.top()) {
    if (frame->nextChild == frame->childCount) {
      depth -= frame->edgeLength;
      stack.Pop();
      continue;
    }
    const uint32_t index = frame->nextChild++;
    const size_t lo = frame->boundaries()[index];
    const size_t hi = frame->boundaries()[index + 1];
    ChildVisit child;
    child.first = &records[lo];
    child.depth = depth;
    child.edgeLength = EdgeLength(records[lo], records[hi - 1], depth);
    child.childIndex = index;
    child.shape = Partition(records, lo, hi, depth + child.edgeLength, boundaries);
    child.parent = frame;
    child.frame = nullptr;
    const uint32_t children = child.shape.children();
    if (children > 0) {
      TrieFrame* own = stack.Push(children + 1);
      own->childCount = children;
      own->edgeLength = child.edgeLength;
      std::copy(boundaries.begin(), boundaries.end(), own->boundaries());
      child.frame = own;
      depth += child.edgeLength;
    }
    visit(child);
  }
}

PackedTrie::NodeDescriptor Descriptor(const NodeShape& shape) {
  PackedTrie::NodeDescriptor node;
  node.labelled = shape.labelled;
  node.accepting = shape.accepting;
  node.starChild = shape.starChild;
  node.anyByteChild = shape.anyByteChild;
  return node;
}

}  // namespace

void LegacyURLMasks::BuildTrie(PatternRecords& loaded, LoadArena& arena) {
  // The sort's items and then the packed copy share one scratch.
  PatternScratch scratch;
  loaded.Truncate(SortPatterns(loaded.data(), loaded.size(), scratch));
  if (loaded.empty()) return;
  // The pass reads the records in order; over a packed copy it reads their
  // symbols in order as well.
  const std::span<const PatternRecord> records = PackPatterns(loaded, scratch).records;

  try {
    // Only the copy is read from here on: the trie is written over the
    // records' own block, whose pages the load has touched already. It
    // grows as the nodes come (large tries grow and are trimmed in place)
    // and is trimmed to what they took.
    uint64_t blockBytes = 0;
    void* const block = loaded.Release(&blockBytes);
    PackedTrie trie = PackedTrie::Adopt(block, blockBytes);

    std::vector<size_t> rootBoundaries;
    const NodeShape rootShape = Partition(records, 0, records.size(), 0, rootBoundaries);
    if (trie.size() < rootShape.BranchingSize()) trie.Resize(rootShape.BranchingSize());
    uint64_t cursor = PackedTrie::AppendNode(trie, 0, Descriptor(rootShape), 0,
                                             PackedTrie::EdgeRun{}, PackedTrie::kNoParent, 0);
    Traverse(records, arena, rootBoundaries, [&](const ChildVisit& child) {
      const uint64_t end =
          cursor + (child.edgeLength > 1 ? node_layout::ChainSize(child.edgeLength - 1) : 0) +
          child.shape.BranchingSize();
      if (end > trie.size()) {
        if (end > PackedTrie::kMaxSize) throw std::out_of_range("mask trie too large");
        trie.Resize(std::min(PackedTrie::kMaxSize, std::max(end, 2 * trie.size())));
      }
      const PatternRecord& first = *child.first;
      PackedTrie::EdgeRun run;
      const uint32_t code = first.CodeAt(child.depth);
      if (code == kCodeAnyRun) {
        run.kind = PackedTrie::EdgeRun::kAnyRun;
      } else if (code == kCodeAnyByte) {
        run.kind = PackedTrie::EdgeRun::kAnyByte;
      } else {
        run.kind = PackedTrie::EdgeRun::kByte;
        run.byte = static_cast<uint8_t>(code - kCodeLiteral);
      }
      // Chain symbols are literals, stored as their own bytes.
      run.chain = first.symbols + first.head() + child.depth + 1;
      run.chainLength = child.edgeLength - 1;
      if (child.frame != nullptr) child.frame->nodeStart = cursor;
      cursor =
          PackedTrie::AppendNode(trie, cursor, Descriptor(child.shape), first.maskId, run,
                                 static_cast<int64_t>(child.parent->nodeStart), child.childIndex);
    });
    trie.Resize(cursor);
    trie_ = std::make_unique<PackedTrie>(std::move(trie));
  } catch (...) {
    loaded.MarkLost();
    throw;
  }
}

}  // namespace mask
}  // namespace db
}  // namespace um
