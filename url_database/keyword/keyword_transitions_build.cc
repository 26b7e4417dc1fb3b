// Deriving the transition table of a linked keyword automaton (see
// KeywordTransitions in keyword_trie.h), in steps: the byte classes, the
// states' depths, the split into dense rows and compact records, the compact
// records, the dense rows, then the report lists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"

namespace um::db {

namespace {

using keyword_nodes::kChainOutput;
using keyword_nodes::kCompact;
using keyword_nodes::kOwnOutput;
using keyword_nodes::Load32;
using keyword_nodes::NodePositions;
using CompactState = KeywordTransitions::CompactState;

// States this shallow get dense rows whatever their kind.
constexpr uint8_t kDenseDepth = 4;

// Row of a node position: the number of marked nodes that start before it,
// from a bitmap of node starts with a running count per 64-bit word.
class RowIndex {
 public:
  RowIndex() = default;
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

// Length of the longest keyword text. The output entries are a header
// (length << 4 | variant mask), then one set index per bit of the mask.
uint32_t LongestKeyword(const std::vector<uint32_t>& outputs) {
  uint32_t longest = 0;
  for (size_t h = 0; h < outputs.size(); h += 1 + __builtin_popcount(outputs[h] & 0xF)) {
    longest = std::max(longest, outputs[h] >> 4);
  }
  return longest;
}

// The steps of one derivation, in the order they run. A step that answers
// false means the automaton gets no table.
class TransitionBuilder {
 public:
  explicit TransitionBuilder(const std::vector<uint8_t>& nodes)
      : base_(nodes.data()), size_(nodes.size()), nodes_(base_, size_), all_(size_) {}

  // Gives each byte that labels a transition a class of its own (from 1);
  // false when all 256 are in use, as the classes then no longer fit a byte.
  bool ClassifyBytes() {
    bool used[256] = {};
    for (const uint32_t pos : nodes_) {
      keyword_nodes::ForEachChild(base_, pos, [&](uint8_t label, uint32_t) { used[label] = true; });
    }
    columns_ = 1;
    for (uint32_t b = 0; b < 256; ++b) {
      if (!used[b]) continue;
      if (columns_ == 256) return false;
      classes_[b] = static_cast<uint8_t>(columns_);
      representative_[columns_] = static_cast<uint8_t>(b);
      ++columns_;
    }
    return true;
  }

  // The depth of every state (saturating at 255), indexed by its pre-order
  // rank: a child's depth is its parent's plus one.
  void MeasureDepths() {
    for (const uint32_t pos : nodes_) all_.Mark(pos);
    all_.Finish();
    for (const uint32_t pos : nodes_) {
      if (pos == 0) depth_.push_back(0);
      const uint8_t d = depth_[all_.RowOf(pos)];
      keyword_nodes::ForEachChild(base_, pos, [&](uint8_t, uint32_t child) {
        const uint32_t rank = all_.RowOf(child);
        if (depth_.size() <= rank) depth_.resize(rank + 1, 0);
        depth_[rank] = d == 255 ? d : static_cast<uint8_t>(d + 1);
      });
    }
  }

  // Dense rows for the branching states and the shallow ones, where a text
  // spends most of its bytes, compact records for the others; dense rows for
  // all when they take no more than `all_dense_bytes`. False when
  // the rows would take more than `max_entries` entries or a reference would
  // reach kCompactRef.
  bool SplitDenseAndCompact(uint64_t max_entries, uint64_t all_dense_bytes) {
    uint64_t dense_rows = 0, compact_states = 0;
    all_dense_ = depth_.size() * uint64_t{columns_} * sizeof(uint32_t) <= all_dense_bytes;
    for (const uint32_t pos : nodes_) {
      if (IsDense(pos)) {
        ++dense_rows;
      } else {
        ++compact_states;
      }
    }
    entries_ = dense_rows * columns_;
    if (entries_ > max_entries || entries_ >= KeywordTransitions::kCompactRef ||
        compact_states >= KeywordTransitions::kCompactRef) {
      return false;
    }
    dense_ = RowIndex(size_);
    compact_ = RowIndex(size_);
    positions_.reserve(static_cast<size_t>(dense_rows));
    records_.reserve(static_cast<size_t>(compact_states));
    for (const uint32_t pos : nodes_) {
      if (IsDense(pos)) {
        dense_.Mark(pos);
        positions_.push_back(pos);
      } else {
        compact_.Mark(pos);
      }
    }
    dense_.Finish();
    compact_.Finish();
    return true;
  }

  // One record per compact state: its child, its failure target, its node.
  void WriteCompactRecords() {
    for (const uint32_t pos : nodes_) {
      if (IsDense(pos)) continue;
      CompactState state{};
      state.failure = Reference(FailureOf(pos));
      state.position = pos;
      keyword_nodes::ForEachChild(base_, pos, [&](uint8_t label, uint32_t child) {
        state.label = label;
        state.has_child = 1;
        state.child = EntryOf(child);
      });
      records_.push_back(state);
    }
  }

  // Where a dense row has no child it takes the transition of its failure
  // target, found through compact records down to a dense row on the
  // failure chain; so the dense rows of the chain are filled first, deepest
  // target first.
  void FillDenseRows() {
    table_.assign(static_cast<size_t>(entries_), 0);
    filled_.assign(positions_.size(), false);
    std::vector<uint32_t> chain;
    for (const uint32_t start : positions_) {
      uint32_t pos = start;
      for (;;) {
        if (IsDense(pos)) {
          if (filled_[dense_.RowOf(pos)]) break;
          chain.push_back(pos);
        }
        if (pos == 0) break;
        pos = FailureOf(pos);
      }
      while (!chain.empty()) {
        FillRow(chain.back());
        chain.pop_back();
      }
    }
  }

  // The report list of every reporting state, dense rows first, then the
  // compact records. Gives up (no lists) past a budget of a few entries per
  // state: a set like a, aa, aaa, ... has chains as long as its keywords.
  void ListReports() {
    const size_t states = positions_.size() + records_.size();
    const uint64_t budget = 4 * uint64_t{states} + 1024;
    report_of_.assign(states, 0);
    std::vector<uint32_t> lists;
    for (size_t slot = 0; slot < states; ++slot) {
      const uint32_t pos =
          slot < positions_.size() ? positions_[slot] : records_[slot - positions_.size()].position;
      if (!(Load32(base_ + pos) & (kOwnOutput | kChainOutput))) continue;
      report_of_[slot] = static_cast<uint32_t>(lists.size());
      const size_t count_at = lists.size();
      lists.push_back(0);
      uint32_t node = pos;
      uint32_t header = Load32(base_ + node);
      do {
        if (header & kOwnOutput) lists.push_back(keyword_nodes::OutputIndex(base_, node));
        node = FailureOf(node);
        header = Load32(base_ + node);
      } while (header & (kOwnOutput | kChainOutput));
      lists[count_at] = static_cast<uint32_t>(lists.size() - count_at - 1);
      if (lists.size() > budget) {
        report_of_.clear();
        return;
      }
    }
    reports_ = std::move(lists);
  }

  void MoveInto(KeywordTransitions& result) {
    std::copy(std::begin(classes_), std::end(classes_), std::begin(result.classes));
    result.columns = columns_;
    result.row_magic = (uint64_t{1} << 32) / columns_ + 1;
    result.table = std::move(table_);
    result.positions = std::move(positions_);
    result.compact = std::move(records_);
    result.report_of = std::move(report_of_);
    result.reports = std::move(reports_);
  }

 private:
  bool IsDense(uint32_t pos) const {
    return all_dense_ || pos == 0 || !(Load32(base_ + pos) & kCompact) || depth_[all_.RowOf(pos)] <= kDenseDepth;
  }

  uint32_t Reference(uint32_t pos) const {
    return IsDense(pos) ? dense_.RowOf(pos) * columns_
                        : KeywordTransitions::kCompactRef | compact_.RowOf(pos);
  }

  uint32_t EntryOf(uint32_t pos) const {
    uint32_t entry = Reference(pos);
    if (Load32(base_ + pos) & (kOwnOutput | kChainOutput)) entry |= KeywordTransitions::kOutputFlag;
    return entry;
  }

  uint32_t FailureOf(uint32_t pos) const {
    return pos + keyword_nodes::FailureOffset(Load32(base_ + pos));
  }

  // The transition of the state `ref` on byte class `column`.
  uint32_t Delta(uint32_t ref, uint32_t column) const {
    while (ref & KeywordTransitions::kCompactRef) {
      const CompactState& state = records_[ref & ~KeywordTransitions::kCompactRef];
      if (state.has_child && column != 0 && representative_[column] == state.label) {
        return state.child;
      }
      ref = state.failure;
    }
    return table_[ref + column];
  }

  void FillRow(uint32_t pos) {
    const size_t row = dense_.RowOf(pos);
    const uint32_t failure = pos == 0 ? 0 : Reference(FailureOf(pos));
    for (uint32_t column = 0; column < columns_; ++column) {
      const uint32_t child =
          column == 0 ? 0 : keyword_nodes::FindChild(base_, pos, representative_[column]);
      uint32_t entry;
      if (child != 0) {
        entry = EntryOf(child);
      } else if (pos == 0) {
        entry = 0;
      } else {
        entry = Delta(failure, column);
      }
      table_[row * columns_ + column] = entry;
    }
    filled_[row] = true;
  }

  const uint8_t* base_;
  size_t size_;
  NodePositions nodes_;
  uint8_t classes_[256] = {};
  uint8_t representative_[256] = {};  // a byte of each class
  uint32_t columns_ = 0;
  RowIndex all_;                // rank of every node
  bool all_dense_ = false;
  std::vector<uint8_t> depth_;  // per rank
  uint64_t entries_ = 0;
  RowIndex dense_;                   // row of a dense state
  RowIndex compact_;                 // record of a compact state
  std::vector<uint32_t> positions_;  // node of each dense row
  std::vector<CompactState, HugePageAllocator<CompactState>> records_;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> table_;
  std::vector<bool> filled_;  // per dense row
  std::vector<uint32_t> report_of_, reports_;
};

}  // namespace

KeywordTransitions KeywordTrie::BuildTransitions(const std::vector<uint8_t>& nodes,
                                                 const std::vector<uint32_t>& outputs,
                                                 uint64_t max_entries,
                                                 uint64_t all_dense_bytes) {
  KeywordTransitions result;
  if (nodes.empty()) return result;
  result.longest = LongestKeyword(outputs);
  TransitionBuilder builder(nodes);
  if (!builder.ClassifyBytes()) return result;
  builder.MeasureDepths();
  if (!builder.SplitDenseAndCompact(max_entries, all_dense_bytes)) return result;
  builder.WriteCompactRecords();
  builder.FillDenseRows();
  builder.ListReports();
  builder.MoveInto(result);
  return result;
}

}  // namespace um::db
