#include "url_database/keyword/dar_ede_keyword_matcher.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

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

// Yields the positions of the text's spaces in order, 64 bytes at a time,
// then the text's length.
class SpaceScanner {
 public:
  SpaceScanner(const uint8_t* text, uint32_t length) : text_(text), length_(length) { Load(0); }

  uint32_t Next() {
    while (mask_ == 0) {
      if (uint64_t{base_} + 64 >= length_) return length_;
      Load(base_ + 64);
    }
    const uint32_t position = base_ + static_cast<uint32_t>(__builtin_ctzll(mask_));
    mask_ &= mask_ - 1;
    return position;
  }

 private:
  void Load(uint32_t base) {
    base_ = base;
    const uint8_t* p = text_ + base;
    if (length_ - base >= 64) {
      const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
      uint64_t mask = 0;
      for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<uint64_t>(
                    static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, spaces))))
                << (16 * k);
      }
      mask_ = mask;
      return;
    }
    uint64_t mask = 0;
    for (uint32_t i = 0; i < length_ - base; ++i) {
      if (p[i] == kSpace) mask |= uint64_t{1} << i;
    }
    mask_ = mask;
  }

  const uint8_t* text_;
  uint32_t length_;
  uint32_t base_ = 0;
  uint64_t mask_ = 0;
};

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
  size_t bytes = matches_.capacity() * sizeof(um::easy::KeywordMatch) + matched_text_.capacity() +
                 (word_hits_.capacity() + span_hits_.capacity()) * sizeof(WordHit);
  for (const std::vector<Hit>& hits : hits_) bytes += hits.capacity() * sizeof(Hit);
  return bytes;
}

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
  if (trie_.words.usable) {
    ScanWords(text, length);
    return &matches_;
  }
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

void DarEdeKeywordMatcher::ScanWords(const uint8_t* text, uint32_t length) {
  const KeywordWordIndex& index = trie_.words;
  const uint8_t* pool = index.pool.data();
  const uint8_t* limit = text + length;
  const bool pairs = !index.pairs.empty();
  word_hits_.clear();
  span_hits_.clear();
  SpaceScanner spaces(text, length);
  uint32_t start = 0, previous_start = 0;
  uint64_t previous_hash = 0;
  for (bool first = true;; first = false) {
    const uint32_t end = spaces.Next();
    const uint32_t n = end - start;
    const uint64_t hash = keyword_hash::HashBytes(text + start, n, limit);
    if (index.filter.MayContain(hash)) {
      for (const uint32_t header : index.words.Find(hash, text + start, n, pool)) {
        word_hits_.push_back(WordHit{end, header});
      }
    }
    if (pairs && !first) {
      // A span text starting with the previous piece and this one.
      const uint64_t pair = keyword_hash::PairHash(previous_hash, hash);
      if (index.filter.MayContain(pair)) {
        for (const uint32_t t :
             index.pairs.Find(pair, text + previous_start, end - previous_start, pool)) {
          CheckSpan(t, previous_start, text, length);
        }
      }
    }
    if (end == length) break;
    previous_start = start;
    previous_hash = hash;
    start = end + 1;
  }
  ReportWordHits(text, length);
}

void DarEdeKeywordMatcher::CheckSpan(uint32_t index, uint32_t start, const uint8_t* text,
                                     uint32_t length) {
  const KeywordWordIndex::Text& candidate = trie_.words.texts[index];
  if (uint64_t{start} + candidate.length > length ||
      std::memcmp(text + start, trie_.words.pool.data() + candidate.offset, candidate.length) !=
          0) {
    return;
  }
  span_hits_.push_back(WordHit{start + candidate.length, candidate.header});
}

void DarEdeKeywordMatcher::ReportWordHits(const uint8_t* text, uint32_t length) {
  // The automaton reports by end, and at one end the longer text first.
  const uint32_t* outputs = trie_.outputs.data();
  const auto before = [outputs](const WordHit& a, const WordHit& b) {
    if (a.end != b.end) return a.end < b.end;
    return (outputs[a.header] >> 4) > (outputs[b.header] >> 4);
  };
  if (!std::is_sorted(span_hits_.begin(), span_hits_.end(), before)) {
    std::sort(span_hits_.begin(), span_hits_.end(), before);
  }
  size_t w = 0, s = 0;
  while (w < word_hits_.size() || s < span_hits_.size()) {
    const bool span =
        w == word_hits_.size() || (s < span_hits_.size() && before(span_hits_[s], word_hits_[w]));
    const WordHit hit = span ? span_hits_[s++] : word_hits_[w++];
    ReportOutput(hit.header, text, hit.end, hit.end < length && text[hit.end] != kSpace);
  }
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
