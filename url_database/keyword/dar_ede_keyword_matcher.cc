#include "url_database/keyword/dar_ede_keyword_matcher.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "url_database/category/category_weight_sets.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/keyword/keyword_hash.h"
#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/keyword_trie.h"

namespace anon::easy {

namespace {

using um::db::KeywordBounds;
using um::db::KeywordWordIndex;
namespace nodes = um::db::keyword_nodes;
namespace keyword_hash = um::db::keyword_hash;

constexpr uint8_t kSpace = 0x20;

// A match's text made straight in the match: the string member is
// initialised from the conversion's result, with no temporary to move.
struct ShownText {
  const char* data;
  size_t size;
  operator std::string() const { return std::string(data, size); }
};

// The same for a text of at most kMax bytes with kMax bytes readable at
// `data`: a copy of constant size (no library call) that is then cut.
struct ShortText {
  static constexpr size_t kMax = 15;  // what a string holds without allocating
  const char* data;
  size_t size;
  operator std::string() const {
    std::string s(data, kMax);
    s.erase(size);
    return s;
  }
};

// Appends a match whose text is made straight in it where the compiler
// initialises aggregates from parentheses, else through a moved temporary.
template <class Text>
inline void AppendMatch(std::vector<um::easy::KeywordMatch>& matches, uint8_t category,
                        uint8_t weight, const Text& text, uint32_t offset) {
#if defined(__cpp_aggregate_paren_init) && __cpp_aggregate_paren_init >= 201902L
  matches.emplace_back(uint32_t{category}, uint32_t{weight}, text, offset);
#else
  matches.push_back(um::easy::KeywordMatch{category, weight, std::string(text), offset});
#endif
}

// Bytes matched_text_ always has: a short text's copy writes 16 input bytes
// after a leading marker.
constexpr size_t kScratch = 32;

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

size_t DarEdeKeywordMatcher::retained_bytes() const {
  size_t bytes =
      matches_.capacity() * sizeof(um::easy::KeywordMatch) + matched_text_.capacity() +
      (word_hits_.capacity() + span_hits_.capacity() + marked_hits_.capacity()) * sizeof(WordHit);
  for (const std::vector<Hit>& hits : hits_) bytes += hits.capacity() * sizeof(Hit);
  return bytes;
}

namespace {

// What both walkers over the derived transitions share: a state is a
// reference, its node and its report list are found from it.
struct TransitionStates {
  using Transitions = um::db::KeywordTransitions;
  const Transitions* transitions;
  const uint8_t* packed;  // the nodes the transitions were derived from

  const uint8_t* Packed() const { return packed; }
  uint32_t Longest() const { return transitions->longest; }
  uint32_t DenseNode(uint32_t ref) const { return transitions->positions[transitions->RowOf(ref)]; }
  bool HasReports() const { return transitions->has_reports(); }
  // The report list of a reporting state, or null when the table has none.
  const uint32_t* Reports(uint32_t ref) const {
    return transitions->has_reports() ? transitions->ReportsOf(ref) : nullptr;
  }
};

// Steps through the derived transitions, dense rows and compact records.
struct TableWalker : TransitionStates {
  // Whether Scan walks a long text with WalkDensePieces (hits stored
  // without a branch).
  static constexpr bool kDenseHits = false;
  const uint32_t* table;
  const uint8_t* classes;
  const Transitions::CompactState* compact;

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
                                            : DenseNode(ref);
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

// Steps through transitions that have a dense row for every state: one
// table read per byte.
struct DenseWalker : TransitionStates {
  static constexpr bool kDenseHits = true;
  const uint32_t* table;
  const uint8_t* classes;

  uint32_t Next(uint32_t ref, uint8_t c, bool& report) const {
    const uint32_t entry = table[ref + classes[c]];
    report = (entry & Transitions::kOutputFlag) != 0;
    return entry & ~Transitions::kOutputFlag;
  }
  uint32_t Node(uint32_t ref) const { return DenseNode(ref); }
};

// Walks the packed nodes: a state is a node position.
struct NodeWalker {
  static constexpr bool kDenseHits = false;
  const uint8_t* base;
  uint32_t longest;

  const uint8_t* Packed() const { return base; }
  uint32_t Longest() const { return longest; }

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
  bool HasReports() const { return false; }
  const uint32_t* Reports(uint32_t) const { return nullptr; }
  void Prefetch(uint32_t state, uint8_t) const { __builtin_prefetch(base + state); }
};

// Calls sink(end, state) for every byte after which the walker's state
// reports.
template <class Walker, class Sink>
inline void WalkEveryByte(const Walker& walker, const uint8_t* text, uint32_t length, Sink&& sink) {
  uint32_t state = 0;
  for (uint32_t i = 0; i < length; ++i) {
    bool report;
    state = walker.Next(state, text[i], report);
    if (report) sink(i + 1, state);
  }
}

// Calls visit(header index) for the outputs of packed node `node` and of
// its failure chain, longest text first.
template <class Visit>
inline void ForEachChainOutput(const uint8_t* base, uint32_t node, Visit&& visit) {
  uint32_t header = nodes::Load32(base + node);
  do {
    if (header & nodes::kOwnOutput) visit(nodes::OutputIndex(base, node));
    node += nodes::FailureOffset(header);
    header = nodes::Load32(base + node);
  } while (header & (nodes::kOwnOutput | nodes::kChainOutput));
}

}  // namespace

template <class Run>
void DarEdeKeywordMatcher::WithWalker(const std::vector<uint8_t>& packed,
                                      const um::db::KeywordTransitions& transitions, Run&& run) {
  using Few = std::integral_constant<uint32_t, kStreams>;
  using Many = std::integral_constant<uint32_t, kManyStreams>;
  using Small = std::integral_constant<uint32_t, kSmallTableStreams>;
  const size_t table_bytes = transitions.table.size() * sizeof(uint32_t);
  if (!transitions.empty() && transitions.compact.empty() &&
      table_bytes <= um::db::KeywordTrie::kAllDenseBytes) {
    // Its reads hit the shared cache at worst: more streams and prefetches
    // gain nothing, and over a small table fewer streams keep their states
    // in registers.
    const DenseWalker walker{
        {&transitions, packed.data()}, transitions.table.data(), transitions.classes};
    if (table_bytes <= kSmallTableBytes) {
      run(Small{}, walker);
    } else {
      run(Few{}, walker);
    }
  } else if (!transitions.empty()) {
    const TableWalker walker{{&transitions, packed.data()},
                             transitions.table.data(),
                             transitions.classes,
                             transitions.compact.data()};
    if (transitions.large()) {
      run(Many{}, walker);
    } else {
      run(Few{}, walker);
    }
  } else {
    run(Few{}, NodeWalker{packed.data(), transitions.longest});
  }
}

const std::vector<um::easy::KeywordMatch>* DarEdeKeywordMatcher::Match(const uint8_t* text,
                                                                       uint32_t length) {
  matches_.clear();
  if (trie_.nodes.empty() || length == 0 || text == nullptr) return &matches_;
  text_length_ = length;
  if (matched_text_.size() < kScratch) matched_text_.resize(kScratch);
  if (trie_.words.usable) {
    ScanWords(text, length);
    return &matches_;
  }
  const auto scan = [&](auto streams, const auto& walker) {
    Scan<decltype(streams)::value>(walker, text, length);
  };
  WithWalker(trie_.nodes, trie_.transitions, scan);
  return &matches_;
}

void DarEdeKeywordMatcher::ScanMarked(const uint8_t* text, uint32_t length) {
  marked_hits_.clear();
  if (trie_.marked.empty()) return;
  const auto walk = [&](auto streams, const auto& walker) {
    constexpr uint32_t kPieces = decltype(streams)::value;
    const auto keep = [&](uint32_t end, uint32_t state) {
      ForEachOutput(walker, state, [&](uint32_t header) {
        marked_hits_.push_back(WordHit{end, header});
      });
    };
    if (!WalkedAsPieces<kPieces>(walker, length)) {
      WalkEveryByte(walker, text, length, keep);
      return;
    }
    WalkPieces<kPieces>(walker, text, length);
    for (uint32_t k = 0; k < kPieces; ++k) {
      for (const Hit& hit : hits_[k]) keep(hit.end, hit.state);
    }
  };
  WithWalker(trie_.marked.nodes, trie_.marked.transitions, walk);
}

template <uint32_t Streams, class Walker>
void DarEdeKeywordMatcher::Scan(const Walker& walker, const uint8_t* text, uint32_t length) {
  // The state after a byte depends only on the last `longest` bytes, so a
  // long text is cut into Streams pieces walked side by side, each started
  // `longest` bytes early with its outputs ignored there: the independent
  // table reads overlap their cache misses. The pieces' hits are reported
  // in piece order, which is the order of their end positions.
  if (!WalkedAsPieces<Streams>(walker, length)) {
    WalkEveryByte(walker, text, length, [&](uint32_t end, uint32_t state) {
      ReportState(walker, state, text, length, end);
    });
    return;
  }
  size_t total = WalkPieces<Streams>(walker, text, length);
  // Room for a match per output (most sets are of one pair), so that the
  // list is not moved while it is filled; at most a match per 4 bytes, as
  // outputs whose bounds fail report nothing.
  if (total > kCountedHits && walker.HasReports()) {
    total = 0;
    for (uint32_t k = 0; k < Streams; ++k) {
      for (const Hit& hit : hits_[k]) total += walker.Reports(hit.state)[0];
    }
  }
  matches_.reserve(matches_.size() + std::min<size_t>(total, length / 4));
  for (uint32_t k = 0; k < Streams; ++k) {
    for (const Hit& hit : hits_[k]) ReportState(walker, hit.state, text, length, hit.end);
  }
}

template <uint32_t Streams, class Walker>
bool DarEdeKeywordMatcher::WalkedAsPieces(const Walker& walker, uint32_t length) {
  return length >= Streams * (uint64_t{walker.Longest()} + kMinPiece);
}

template <uint32_t Streams, class Walker>
size_t DarEdeKeywordMatcher::WalkPieces(const Walker& walker, const uint8_t* text,
                                        uint32_t length) {
  const uint64_t longest = walker.Longest();
  const uint32_t piece = length / Streams;
  size_t total = 0;
  if constexpr (Walker::kDenseHits) {
    total = WalkDensePieces<Streams>(walker, text, length, piece);
  } else {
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
        if (report && pos[k] >= begin[k]) hits_[k].push_back(Hit{pos[k] + 1, state[k]});
        ++pos[k];
      }
    }
    for (uint32_t k = 0; k < Streams; ++k) {
      const uint32_t end = k + 1 == Streams ? length : begin[k + 1];
      for (; pos[k] < end; ++pos[k]) {
        bool report;
        state[k] = walker.Next(state[k], text[pos[k]], report);
        if (report && pos[k] >= begin[k]) hits_[k].push_back(Hit{pos[k] + 1, state[k]});
      }
      total += hits_[k].size();
    }
  }
  return total;
}

template <uint32_t Streams, class Walker>
size_t DarEdeKeywordMatcher::WalkDensePieces(const Walker& walker, const uint8_t* text,
                                             uint32_t length, uint32_t piece) {
  const uint32_t longest = walker.Longest();
  uint32_t state[Streams];
  // Each stream but the first is brought to its piece's start by the
  // `longest` bytes before it, whose outputs belong to the stream before.
  state[0] = 0;
  for (uint32_t k = 1; k < Streams; ++k) {
    uint32_t s = 0;
    bool report;
    for (uint32_t i = k * piece - longest; i < k * piece; ++i) s = walker.Next(s, text[i], report);
    state[k] = s;
  }
  // Then every stream walks its piece, the last one also the remainder of
  // the division. A step stores its hit unconditionally and keeps it only
  // when it reports (dense hits would make that branch a coin toss), so each
  // block of steps starts with room for a hit per step in every stream.
  uint32_t count[Streams] = {};
  for (uint32_t t = 0; t < piece;) {
    const uint32_t stop = t + std::min(kHitBlock, piece - t);
    Hit* out[Streams];
    for (uint32_t k = 0; k < Streams; ++k) {
      std::vector<Hit>& hits = hits_[k];
      if (hits.size() < uint64_t{count[k]} + kHitBlock) {
        hits.resize(std::max<size_t>(2 * hits.size(), size_t{count[k]} + kHitBlock));
      }
      out[k] = hits.data() + count[k];
    }
    for (; t < stop; ++t) {
#pragma GCC unroll 32
      for (uint32_t k = 0; k < Streams; ++k) {
        const uint32_t at = k * piece + t;
        bool report;
        state[k] = walker.Next(state[k], text[at], report);
        *out[k] = Hit{at + 1, state[k]};
        out[k] += report;
      }
    }
    for (uint32_t k = 0; k < Streams; ++k) {
      count[k] = static_cast<uint32_t>(out[k] - hits_[k].data());
    }
  }
  size_t total = 0;
  for (uint32_t k = 0; k < Streams; ++k) {
    std::vector<Hit>& hits = hits_[k];
    hits.resize(count[k]);
    const uint32_t end = k + 1 == Streams ? length : (k + 1) * piece;
    for (uint32_t at = (k + 1) * piece; at < end; ++at) {
      bool report;
      state[k] = walker.Next(state[k], text[at], report);
      if (report) hits.push_back(Hit{at + 1, state[k]});
    }
    total += hits.size();
  }
  return total;
}

template <class Walker>
void DarEdeKeywordMatcher::ReportState(const Walker& walker, uint32_t state, const uint8_t* text,
                                       uint32_t length, uint32_t end) {
  const uint32_t* list = walker.Reports(state);
  if (list == nullptr) {
    ReportChain(walker.Packed(), walker.Node(state), text, length, end);
    return;
  }
  const bool end_fails = end < length && text[end] != kSpace;
  const uint32_t n = list[0];
  for (uint32_t i = 1; i <= n; ++i) EmitOutput(list[i], text, end, end_fails);
}

template <class Walker, class Visit>
void DarEdeKeywordMatcher::ForEachOutput(const Walker& walker, uint32_t state, Visit&& visit) {
  const uint32_t* list = walker.Reports(state);
  if (list == nullptr) {
    ForEachChainOutput(walker.Packed(), walker.Node(state), visit);
    return;
  }
  for (uint32_t i = 1; i <= list[0]; ++i) visit(list[i]);
}

void DarEdeKeywordMatcher::ReportChain(const uint8_t* packed, uint32_t state, const uint8_t* text,
                                       uint32_t length, uint32_t end) {
  const bool end_fails = end < length && text[end] != kSpace;
  ForEachChainOutput(packed, state, [&](uint32_t header_index) {
    ReportOutput(header_index, text, end, end_fails);
  });
}

void DarEdeKeywordMatcher::ReportOutput(uint32_t header_index, const uint8_t* text, uint32_t end,
                                        bool end_fails) {
  EmitOutput(header_index, text, end, end_fails);
}

inline __attribute__((always_inline)) void DarEdeKeywordMatcher::EmitOutput(uint32_t header_index,
                                                                            const uint8_t* text,
                                                                            uint32_t end,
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
    const auto pairs = sets_.PairsOf(set_index);
    if (pairs.empty()) continue;
    const size_t lead = (variant & KeywordBounds::StartBound) ? 0 : 1;
    const size_t trail = (variant & KeywordBounds::EndBound) ? 0 : 1;
    const size_t size = length + lead + trail;
    if (size <= ShortText::kMax) {
      // Assembled in matched_text_ (at least kScratch bytes, so that a short
      // text is read as a whole kMax bytes), 16 input bytes at a time where
      // the text has them.
      char* p = matched_text_.data();
      p[0] = '*';  // overwritten by the text without a leading marker
      if (uint64_t{start} + 16 <= text_length_) {
        std::memcpy(p + lead, text + start, 16);
      } else {
        std::memcpy(p + lead, text + start, length);
      }
      if (trail) p[size - 1] = '*';
      const ShortText shown{p, size};
      for (const auto& pair : pairs) {
        AppendMatch(matches_, pair.category, pair.weight, shown, start);
      }
      continue;
    }
    // A long text: the input's bytes themselves, or a copy with its markers
    // in matched_text_, which only grows.
    ShownText shown{reinterpret_cast<const char*>(text + start), length};
    if (lead | trail) {
      if (matched_text_.size() < size) matched_text_.resize(size);
      char* p = matched_text_.data();
      if (lead) p[0] = '*';
      std::memcpy(p + lead, text + start, length);
      if (trail) p[size - 1] = '*';
      shown = ShownText{p, size};
    }
    for (const auto& pair : pairs) {
      AppendMatch(matches_, pair.category, pair.weight, shown, start);
    }
  } while (codes != 0);
}

}  // namespace anon::easy
