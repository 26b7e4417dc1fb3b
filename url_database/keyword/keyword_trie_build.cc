// Building the packed keyword automaton from the sorted, folded pattern list.
//
// A state is a range of consecutive records sharing a prefix of length d;
// its children are the sub-ranges grouped by the byte at d. States with one
// child and no output are walked as one step: the bytes shared by the first
// and the last record of a range lead through them to the next state that
// branches or ends a keyword. The walk runs twice, once to size the buffer
// and once to write it, with an explicit stack because keyword depth comes
// from the image.
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/keyword/pattern_list.h"

namespace um::db {

namespace {

using keyword_nodes::kChainOutput;
using keyword_nodes::kCompact;
using keyword_nodes::kKindBits;
using keyword_nodes::kLeaf;
using keyword_nodes::kMaxTrieBytes;
using keyword_nodes::kOwnOutput;
using keyword_nodes::Load32;
using keyword_nodes::Store32;
using Pattern = PatternList::Pattern;

class TrieWriter {
 public:
  // With `out` null the walk only adds up the node sizes.
  TrieWriter(const std::vector<Pattern>& patterns, uint8_t* out)
      : patterns_(patterns), out_(out) {}

  // Walks every state in pre-order and returns the total node size; a
  // sizing walk stops early once the total passes the limit.
  uint64_t Walk() {
    pos_ = 0;
    stack_.clear();
    Enter(nullptr, 0, static_cast<uint32_t>(patterns_.size()), 0, 0);
    while (!stack_.empty()) {
      if (out_ == nullptr && pos_ > kMaxTrieBytes) break;
      Frame& top = stack_.back();
      if (top.cursor >= top.hi) {
        stack_.pop_back();
        continue;
      }
      const uint32_t lo = top.cursor;
      const uint32_t hi = GroupEnd(lo, top.hi, top.depth);
      const uint32_t depth = CommonLength(lo, hi - 1, top.depth + 1);
      top.cursor = hi;
      const Frame parent = top;  // Enter may grow the stack
      ++top.child;
      Enter(&parent, lo, hi, parent.depth, depth);
    }
    return pos_;
  }

 private:
  struct Frame {
    uint32_t lo, hi, depth;  // the state's records and prefix length
    uint32_t node;           // position of the state's own node
    uint32_t children;       // number of children
    uint32_t cursor;         // first record of the next child
    uint32_t child;          // index of the next child
  };

  uint8_t Byte(uint32_t record, uint32_t i) const {
    const Pattern& p = patterns_[record];
    return p.bytes()[p.head() + i];
  }
  uint32_t Length(uint32_t record) const {
    const Pattern& p = patterns_[record];
    return p.length() - p.head();
  }

  // End of the records from `first` on (all longer than d) with the byte at
  // d equal to that of `first`.
  uint32_t GroupEnd(uint32_t first, uint32_t hi, uint32_t d) const {
    const uint8_t label = Byte(first, d);
    uint32_t lo = first + 1;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (Byte(mid, d) == label) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  uint32_t CommonLength(uint32_t a, uint32_t b, uint32_t from) const {
    if (a == b) return Length(a);
    const uint32_t la = Length(a), lb = Length(b);
    uint32_t i = from;
    while (i < la && i < lb && Byte(a, i) == Byte(b, i)) ++i;
    return i;
  }

  // Writes the chain of compact inner nodes from `parent` and the node of
  // the state [lo, hi) at `depth`, then pushes the state.
  void Enter(const Frame* parent, uint32_t lo, uint32_t hi, uint32_t parent_depth,
             uint32_t depth) {
    if (parent != nullptr) {
      if (out_ != nullptr) {
        uint8_t* p = out_ + parent->node;
        const uint8_t label = Byte(lo, parent_depth);
        if (parent->children == 1) {
          p[4] = label;
        } else {
          p[5 + parent->child] = label;
          Store32(p + 5 + parent->children + 4 * parent->child,
                  static_cast<uint32_t>(pos_) - parent->node);
        }
      }
      if (out_ == nullptr) {
        pos_ += uint64_t{5} * (depth - parent_depth - 1);
      } else {
        for (uint32_t d = parent_depth + 1; d < depth; ++d) {
          Store32(out_ + pos_, kCompact);
          out_[pos_ + 4] = Byte(lo, d);
          pos_ += 5;
        }
      }
    }
    const bool output = Length(lo) == depth;
    uint32_t children = 0;
    for (uint32_t c = output ? lo + 1 : lo; c < hi; c = GroupEnd(c, hi, depth)) ++children;

    const uint32_t node = static_cast<uint32_t>(pos_);
    uint32_t size;
    if (children == 0) {
      size = 8;
      if (out_ != nullptr) {
        Store32(out_ + node, kLeaf);
        Store32(out_ + node + 4, patterns_[lo].value);
      }
    } else if (children == 1) {
      size = output ? 9 : 5;
      if (out_ != nullptr) {
        Store32(out_ + node, kCompact | (output ? kOwnOutput : 0));
        if (output) Store32(out_ + node + 5, patterns_[lo].value);
      }
    } else {
      size = 5 + 5 * children + (output ? 4 : 0);
      if (out_ != nullptr) {
        Store32(out_ + node, output ? kOwnOutput : 0);
        out_[node + 4] = static_cast<uint8_t>(children - 1);
        if (output) Store32(out_ + node + 5 + 5 * children, patterns_[lo].value);
      }
    }
    pos_ += size;
    stack_.push_back(Frame{lo, hi, depth, node, children, output ? lo + 1 : lo, 0});
  }

  const std::vector<Pattern>& patterns_;
  uint8_t* out_;
  uint64_t pos_ = 0;
  std::vector<Frame> stack_;
};

// Sets every node's failure offset and chain-output bit, breadth-first so
// that a node's (shallower) failure target is complete when it is read.
void LinkFailures(uint8_t* nodes) {
  std::deque<uint32_t> queue;
  auto link = [&](uint32_t node, uint32_t target) {
    uint32_t header = Load32(nodes + node) & kKindBits;
    const int64_t offset = static_cast<int64_t>(target) - static_cast<int64_t>(node);
    header |= static_cast<uint32_t>(offset) << 3;
    if ((header & (kOwnOutput | kChainOutput)) == 0 &&
        (Load32(nodes + target) & (kOwnOutput | kChainOutput)) != 0) {
      header |= kChainOutput;
    }
    Store32(nodes + node, header);
    queue.push_back(node);
  };
  keyword_nodes::ForEachChild(nodes, 0, [&](uint8_t, uint32_t child) { link(child, 0); });
  while (!queue.empty()) {
    const uint32_t parent = queue.front();
    queue.pop_front();
    const uint32_t parent_failure =
        parent + keyword_nodes::FailureOffset(Load32(nodes + parent));
    keyword_nodes::ForEachChild(nodes, parent, [&](uint8_t label, uint32_t child) {
      uint32_t state = parent_failure;
      uint32_t target;
      for (;;) {
        target = keyword_nodes::FindChild(nodes, state, label);
        if (target != 0 || state == 0) break;
        state += keyword_nodes::FailureOffset(Load32(nodes + state));
      }
      link(child, target);
    });
  }
}


// Size of the node at `pos`.
uint32_t NodeSize(const uint8_t* nodes, uint32_t pos) {
  const uint32_t header = Load32(nodes + pos);
  if (header & kCompact) {
    if (keyword_nodes::IsLeaf(header)) return 8;
    return (header & kOwnOutput) ? 9 : 5;
  }
  const uint32_t count = nodes[pos + 4] + 1u;
  return 5 + 5 * count + ((header & kOwnOutput) ? 4 : 0);
}

// Row of a node position: the number of nodes that start before it, from a
// bitmap of node starts with a running count per 64-bit word.
// States this shallow get dense rows whatever their kind.
constexpr uint8_t kDenseDepth = 4;

class RowIndex {
 public:
  explicit RowIndex(size_t bytes) : starts_((bytes + 63) / 64, 0), before_(starts_.size(), 0) {}
  void Mark(uint32_t pos) { starts_[pos / 64] |= uint64_t{1} << (pos % 64); }
  void Finish() {
    uint32_t count = 0;
    for (size_t i = 0; i < starts_.size(); ++i) {
      before_[i] = count;
      count += static_cast<uint32_t>(__builtin_popcountll(starts_[i]));
    }
  }
  uint32_t RowOf(uint32_t pos) const {
    const uint64_t below = starts_[pos / 64] & ((uint64_t{1} << (pos % 64)) - 1);
    return before_[pos / 64] + static_cast<uint32_t>(__builtin_popcountll(below));
  }

 private:
  std::vector<uint64_t> starts_;
  std::vector<uint32_t> before_;
};

}  // namespace

KeywordTransitions KeywordTrie::BuildTransitions(const std::vector<uint8_t>& nodes,
                                                 const std::vector<uint32_t>& outputs,
                                                 uint64_t max_entries) {
  KeywordTransitions result;
  if (nodes.empty()) return result;
  // Walk the entries: a header, then one set index per bit of its mask.
  for (size_t h = 0; h < outputs.size(); h += 1 + __builtin_popcount(outputs[h] & 0xF)) {
    result.longest = std::max(result.longest, outputs[h] >> 4);
  }
  KeywordTransitions without_table;
  without_table.longest = result.longest;

  // The nodes lie back to back in pre-order; the buffer's rounding (at most
  // 3 bytes) is shorter than any node. Find the labels in use and count the
  // states before anything is allocated.
  const uint8_t* base = nodes.data();
  const size_t end = nodes.size();
  bool used[256] = {};
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    keyword_nodes::ForEachChild(base, static_cast<uint32_t>(pos),
                                [&](uint8_t label, uint32_t) { used[label] = true; });
  }
  uint32_t columns = 1;
  uint8_t representative[256] = {};
  for (uint32_t b = 0; b < 256; ++b) {
    if (!used[b]) continue;
    // With all 256 byte values in use the classes no longer fit a byte.
    if (columns == 256) return without_table;
    result.classes[b] = static_cast<uint8_t>(columns);
    representative[columns] = static_cast<uint8_t>(b);
    ++columns;
  }
  // Dense rows for the branching states and the shallow ones, where a text
  // spends most of its bytes; compact records for the others.
  RowIndex all_index(end);
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    all_index.Mark(static_cast<uint32_t>(pos));
  }
  all_index.Finish();
  std::vector<uint8_t> depth;  // saturating, per node in pre-order
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    if (pos == 0) depth.push_back(0);
    const uint8_t d = depth[all_index.RowOf(static_cast<uint32_t>(pos))];
    keyword_nodes::ForEachChild(base, static_cast<uint32_t>(pos), [&](uint8_t, uint32_t child) {
      const uint32_t rank = all_index.RowOf(child);
      if (depth.size() <= rank) depth.resize(rank + 1, 0);
      depth[rank] = d == 255 ? d : static_cast<uint8_t>(d + 1);
    });
  }
  auto is_dense = [&](uint32_t pos) {
    return pos == 0 || !(Load32(base + pos) & kCompact) ||
           depth[all_index.RowOf(pos)] <= kDenseDepth;
  };
  uint64_t dense_rows = 0, compact_states = 0;
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    if (is_dense(static_cast<uint32_t>(pos))) {
      ++dense_rows;
    } else {
      ++compact_states;
    }
  }
  const uint64_t entries = dense_rows * columns;
  if (entries > max_entries || entries >= KeywordTransitions::kCompactRef ||
      compact_states >= KeywordTransitions::kCompactRef) {
    return without_table;
  }

  RowIndex dense_index(end), compact_index(end);
  std::vector<uint32_t> positions;
  positions.reserve(static_cast<size_t>(dense_rows));
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    if (is_dense(static_cast<uint32_t>(pos))) {
      dense_index.Mark(static_cast<uint32_t>(pos));
      positions.push_back(static_cast<uint32_t>(pos));
    } else {
      compact_index.Mark(static_cast<uint32_t>(pos));
    }
  }
  dense_index.Finish();
  compact_index.Finish();
  auto reference = [&](uint32_t pos) -> uint32_t {
    return is_dense(pos) ? dense_index.RowOf(pos) * columns
                         : KeywordTransitions::kCompactRef | compact_index.RowOf(pos);
  };
  auto entry_of = [&](uint32_t pos) -> uint32_t {
    uint32_t entry = reference(pos);
    if (Load32(base + pos) & (kOwnOutput | kChainOutput)) entry |= KeywordTransitions::kOutputFlag;
    return entry;
  };
  auto failure_of = [&](uint32_t pos) -> uint32_t {
    return pos + keyword_nodes::FailureOffset(Load32(base + pos));
  };

  std::vector<KeywordTransitions::CompactState, HugePageAllocator<KeywordTransitions::CompactState>>
      compact;
  compact.reserve(static_cast<size_t>(compact_states));
  for (size_t pos = 0; pos + 5 <= end; pos += NodeSize(base, static_cast<uint32_t>(pos))) {
    const uint32_t p = static_cast<uint32_t>(pos);
    if (is_dense(p)) continue;
    KeywordTransitions::CompactState state{};
    state.failure = reference(failure_of(p));
    state.position = p;
    keyword_nodes::ForEachChild(base, p, [&](uint8_t label, uint32_t child) {
      state.label = label;
      state.has_child = 1;
      state.child = entry_of(child);
    });
    compact.push_back(state);
  }

  // Where a dense row has no child it takes the transition of its failure
  // target, found through compact records down to a dense row on the
  // failure chain; so the dense rows of the chain are filled first, deepest
  // target first.
  std::vector<uint32_t, HugePageAllocator<uint32_t>> table(static_cast<size_t>(entries), 0);
  std::vector<bool> filled(static_cast<size_t>(dense_rows), false);
  auto delta = [&](uint32_t ref, uint32_t column) -> uint32_t {
    while (ref & KeywordTransitions::kCompactRef) {
      const auto& state = compact[ref & ~KeywordTransitions::kCompactRef];
      if (state.has_child && column != 0 && representative[column] == state.label) {
        return state.child;
      }
      ref = state.failure;
    }
    return table[ref + column];
  };
  auto fill = [&](uint32_t pos) {
    const size_t row = dense_index.RowOf(pos);
    const uint32_t failure = pos == 0 ? 0 : reference(failure_of(pos));
    for (uint32_t column = 0; column < columns; ++column) {
      const uint32_t child =
          column == 0 ? 0 : keyword_nodes::FindChild(base, pos, representative[column]);
      uint32_t entry;
      if (child != 0) {
        entry = entry_of(child);
      } else if (pos == 0) {
        entry = 0;
      } else {
        entry = delta(failure, column);
      }
      table[row * columns + column] = entry;
    }
    filled[row] = true;
  };
  std::vector<uint32_t> chain;
  for (const uint32_t start : positions) {
    uint32_t pos = start;
    for (;;) {
      if (is_dense(pos)) {
        if (filled[dense_index.RowOf(pos)]) break;
        chain.push_back(pos);
      }
      if (pos == 0) break;
      pos = failure_of(pos);
    }
    while (!chain.empty()) {
      fill(chain.back());
      chain.pop_back();
    }
  }
  result.columns = columns;
  result.table = std::move(table);
  result.positions = std::move(positions);
  result.compact = std::move(compact);
  return result;
}

void KeywordTrie::Commit(KeywordTrie& trie, PatternList& list) {
  if (list.empty()) return;
  Build(list, list.arena(), trie);
}

void KeywordTrie::Build(PatternList& list, LoadArena& /*arena*/, KeywordTrie& trie) {
  list.Sort();
  std::vector<uint32_t> outputs = list.AssignUnique();
  const uint64_t total = TrieWriter(list.patterns(), nullptr).Walk();
  if (total > kMaxTrieBytes) {
    throw std::out_of_range("Maximun supported packed AC trie size exceeded");
  }
  std::vector<uint8_t> nodes(static_cast<size_t>((total + 3) & ~uint64_t{3}), 0);
  TrieWriter(list.patterns(), nodes.data()).Walk();
  LinkFailures(nodes.data());
  KeywordTransitions transitions = BuildTransitions(nodes, outputs, kMaxTransitionEntries);
  trie.nodes = std::move(nodes);
  trie.transitions = std::move(transitions);
  trie.outputs = std::move(outputs);
}

}  // namespace um::db
