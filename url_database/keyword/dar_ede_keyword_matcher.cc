#include "url_database/keyword/dar_ede_keyword_matcher.h"

#include "url_database/category/category_weight_sets.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"

namespace anon::easy {

namespace {

using um::db::KeywordBounds;
namespace nodes = um::db::keyword_nodes;

constexpr uint8_t kSpace = 0x20;

}  // namespace

const uint8_t kKeywordVariantTable[16][2] = {
    {0x00, 0x00}, {0x00, 0x00}, {0x01, 0x01}, {0x04, 0x01}, {0x02, 0x02}, {0x08, 0x02},
    {0x09, 0x03}, {0x24, 0x03}, {0x03, 0x03}, {0x0C, 0x03}, {0x0D, 0x03}, {0x34, 0x03},
    {0x0E, 0x03}, {0x38, 0x03}, {0x39, 0x03}, {0xE4, 0x03},
};

DarEdeKeywordMatcher::DarEdeKeywordMatcher(const um::db::KeywordTrie& trie,
                                           const um::db::CategoryWeightSets& sets)
    : trie_(trie), sets_(sets) {}

DarEdeKeywordMatcher::~DarEdeKeywordMatcher() = default;

namespace {

// Steps through the derived transitions: a state is a reference.
struct TableWalker {
  using Transitions = um::db::KeywordTransitions;
  const uint32_t* table;
  const uint8_t* classes;
  const uint32_t* positions;
  const Transitions::CompactState* compact;
  uint32_t columns;

  uint32_t Next(uint32_t ref, uint8_t c, bool& report) const {
    uint32_t entry;
    for (;;) {
      if (!(ref & Transitions::kCompactRef)) {
        entry = table[ref + classes[c]];
        break;
      }
      const Transitions::CompactState& state = compact[ref & ~Transitions::kCompactRef];
      if (state.label == c && state.has_child) {
        entry = state.child;
        break;
      }
      ref = state.failure;
    }
    report = (entry & Transitions::kOutputFlag) != 0;
    return entry & ~Transitions::kOutputFlag;
  }
  uint32_t Node(uint32_t ref) const {
    return (ref & Transitions::kCompactRef) ? compact[ref & ~Transitions::kCompactRef].position
                                            : positions[ref / columns];
  }
  // Starts the read that the step from `ref` on `c` begins with. Both
  // addresses are formed as integers (only the one picked is in range) so
  // that the choice needs no branch.
  void Prefetch(uint32_t ref, uint8_t c) const {
    const uintptr_t dense =
        reinterpret_cast<uintptr_t>(table) + uintptr_t{ref + classes[c]} * sizeof(uint32_t);
    const uintptr_t record = reinterpret_cast<uintptr_t>(compact) +
                             uintptr_t{ref & ~Transitions::kCompactRef} * sizeof(*compact);
    __builtin_prefetch(
        reinterpret_cast<const void*>((ref & Transitions::kCompactRef) ? record : dense));
  }
};

// Walks the packed nodes: a state is a node position.
struct NodeWalker {
  const uint8_t* base;

  uint32_t Next(uint32_t state, uint8_t c, bool& report) const {
    for (;;) {
      const uint32_t child = nodes::FindChild(base, state, c);
      if (child != 0) {
        state = child;
        break;
      }
      if (state == 0) break;
      state += nodes::FailureOffset(nodes::Load32(base + state));
    }
    report = (nodes::Load32(base + state) & (nodes::kOwnOutput | nodes::kChainOutput)) != 0;
    return state;
  }
  uint32_t Node(uint32_t state) const { return state; }
  void Prefetch(uint32_t state, uint8_t) const { __builtin_prefetch(base + state); }
};

}  // namespace

const std::vector<um::easy::KeywordMatch>* DarEdeKeywordMatcher::Match(const uint8_t* text,
                                                                       uint32_t length) {
  matches_.clear();
  if (trie_.nodes.empty() || length == 0 || text == nullptr) return &matches_;
  const um::db::KeywordTransitions& transitions = trie_.transitions;
  if (!transitions.empty()) {
    const TableWalker walker{transitions.table.data(), transitions.classes,
                             transitions.positions.data(), transitions.compact.data(),
                             transitions.columns};
    if (transitions.large()) {
      Scan<kManyStreams>(walker, text, length);
    } else {
      Scan<kStreams>(walker, text, length);
    }
  } else {
    Scan<kStreams>(NodeWalker{trie_.nodes.data()}, text, length);
  }
  return &matches_;
}

template <uint32_t Streams, class Walker>
void DarEdeKeywordMatcher::Scan(const Walker& walker, const uint8_t* text, uint32_t length) {
  // The state after a byte depends only on the last `longest` bytes, so a
  // long text is cut into Streams pieces walked side by side, each started
  // `longest` bytes early with its outputs ignored there: the independent
  // table reads overlap their cache misses. The pieces' hits are reported
  // in piece order, which is the order of their end positions.
  const uint64_t longest = trie_.transitions.longest;
  if (length < Streams * (longest + kMinPiece)) {
    uint32_t state = 0;
    for (uint32_t i = 0; i < length; ++i) {
      bool report;
      state = walker.Next(state, text[i], report);
      if (report) ReportChain(walker.Node(state), text, length, i + 1);
    }
    return;
  }
  const uint32_t piece = length / Streams;
  uint32_t begin[Streams], pos[Streams], state[Streams];
  for (uint32_t k = 0; k < Streams; ++k) {
    begin[k] = k * piece;
    pos[k] = k == 0 ? 0 : begin[k] - static_cast<uint32_t>(longest);
    state[k] = 0;
    hits_[k].clear();
  }
  // Every stream covers at least `piece` bytes up to its piece's end.
  for (uint32_t t = 0; t < piece; ++t) {
#pragma GCC unroll 32
    for (uint32_t k = 0; k < Streams; ++k) {
      bool report;
      state[k] = walker.Next(state[k], text[pos[k]], report);
      // The next step's read is issued now, before the branches of the
      // other pieces' steps can hold it up.
      walker.Prefetch(state[k], text[pos[k] + 1]);
      if (report && pos[k] >= begin[k]) hits_[k].push_back(Hit{pos[k] + 1, walker.Node(state[k])});
      ++pos[k];
    }
  }
  for (uint32_t k = 0; k < Streams; ++k) {
    const uint32_t end = k + 1 == Streams ? length : begin[k + 1];
    for (; pos[k] < end; ++pos[k]) {
      bool report;
      state[k] = walker.Next(state[k], text[pos[k]], report);
      if (report && pos[k] >= begin[k]) hits_[k].push_back(Hit{pos[k] + 1, walker.Node(state[k])});
    }
  }
  for (uint32_t k = 0; k < Streams; ++k) {
    for (const Hit& hit : hits_[k]) ReportChain(hit.node, text, length, hit.end);
  }
}

void DarEdeKeywordMatcher::ReportChain(uint32_t state, const uint8_t* text, uint32_t length,
                                       uint32_t end) {
  const uint8_t* base = trie_.nodes.data();
  const bool end_fails = end < length && text[end] != kSpace;
  uint32_t node = state;
  uint32_t header = nodes::Load32(base + node);
  do {
    if (header & nodes::kOwnOutput) {
      ReportOutput(nodes::OutputIndex(base, node), text, end, end_fails);
    }
    node += nodes::FailureOffset(header);
    header = nodes::Load32(base + node);
  } while (header & (nodes::kOwnOutput | nodes::kChainOutput));
}

void DarEdeKeywordMatcher::ReportOutput(uint32_t header_index, const uint8_t* text, uint32_t end,
                                        bool end_fails) {
  const uint32_t* outputs = trie_.outputs.data();
  const uint32_t header = outputs[header_index];
  const uint32_t length = header >> 4;
  const uint32_t start = end - length;
  const uint8_t* entry = kKeywordVariantTable[header & 0xF];
  uint32_t violated = 0;
  if ((entry[1] & KeywordBounds::EndBound) && end_fails) violated |= KeywordBounds::EndBound;
  if ((entry[1] & KeywordBounds::StartBound) && start > 0 && text[start - 1] != kSpace) {
    violated |= KeywordBounds::StartBound;
  }
  uint32_t codes = entry[0];
  uint32_t k = 0;
  do {
    const uint32_t variant = codes & 3;
    const uint32_t set_index = outputs[header_index + 1 + k];
    ++k;
    codes >>= 2;
    if (variant & violated) continue;
    matched_text_.clear();
    if (!(variant & KeywordBounds::StartBound)) matched_text_.push_back('*');
    matched_text_.append(reinterpret_cast<const char*>(text + start), length);
    if (!(variant & KeywordBounds::EndBound)) matched_text_.push_back('*');
    for (const auto& pair : sets_.PairsOf(set_index)) {
      matches_.push_back(um::easy::KeywordMatch{pair.category, pair.weight, matched_text_, start});
    }
  } while (codes != 0);
}

}  // namespace anon::easy
