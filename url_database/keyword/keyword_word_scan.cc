// The matcher's word path: the bound keywords of a text found piece by
// piece through the word index (keyword_word_index.h), reported in the
// automaton's order.
#include "url_database/keyword/dar_ede_keyword_matcher.h"

#include <algorithm>
#include <cstring>

#include "url_database/keyword/keyword_hash.h"
#include "url_database/keyword/keyword_sieve_walk.h"
#include "url_database/keyword/keyword_space_finder.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/keyword/keyword_word_gate.h"

namespace anon::easy {

namespace {

using um::db::KeywordSieveWalk;
using um::db::KeywordSpaceFinder;
using um::db::KeywordWordGate;
using um::db::KeywordWordIndex;
namespace keyword_hash = um::db::keyword_hash;

constexpr uint8_t kSpace = 0x20;

constexpr uint32_t kChunk = 2048;  // bytes whose spaces are listed at once

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Calls check(previous, start, end) for every piece [start, end) of the
// text that may be a word keyword or, with Pairs, may end the keyed pair
// of pieces of a span keyword (`previous` is the start of the piece before,
// where there is one). The text's spaces are listed a chunk at a time, so
// that the walk over its pieces has no branch but the rare check; the gate
// hash of a piece comes from one 8-byte load at its start while 8 bytes
// remain, and from its own bytes for the last pieces.
template <bool Pairs, class Gate, class Check>
[[gnu::always_inline]] inline void ForEachCandidate(const uint8_t* text, uint32_t length,
                                                    const Gate gate, Check&& check) {
  // ends[1] is one before the start of the chunk's first piece, ends[0]
  // one before the start of the piece before it (wrapping below 0).
  uint32_t ends[2 + kChunk + KeywordSpaceFinder::kSlack];
  uint32_t* const listed = ends + 2;
  uint32_t start = 0, previous = 0;
  uint64_t previous_hash = 0;
  const auto piece = [&](uint32_t end, uint64_t hash) {
    bool pass = gate.MayContain(hash);
    if constexpr (Pairs) pass |= gate.MayContain(KeywordWordGate::PairHash(previous_hash, hash));
    if (pass) check(previous, start, end);
    previous = start;
    previous_hash = hash;
    start = end + 1;
  };
  // A piece that ends before `safe` starts at least 8 bytes before the
  // text's end.
  const uint32_t safe = length > 8 ? length - 8 : 0;
  uint32_t from = 0;
  while (from < safe) {
    const uint32_t n = safe - from < kChunk ? safe - from : kChunk;
    const size_t count = KeywordSpaceFinder::Find(text + from, n, from, listed);
    from += n;
    // The next chunk is read from memory while this one is walked.
    const uint32_t ahead = safe - from < kChunk ? safe - from : kChunk;
    for (uint32_t offset = 0; offset < ahead; offset += 64)
      __builtin_prefetch(text + from + offset);
    if (count == 0) continue;
    ends[0] = previous - 1;
    ends[1] = start - 1;
    uint32_t begin = start;
#pragma GCC unroll 4
    for (size_t k = 0; k < count; ++k) {
      const uint32_t end = listed[k];
      const uint64_t hash = KeywordWordGate::Hash(Load64(text + begin), end - begin);
      bool pass = gate.MayContain(hash);
      if constexpr (Pairs) {
        pass |= gate.MayContain(KeywordWordGate::PairHash(previous_hash, hash));
      }
      if (pass) check(ends[k] + 1, begin, end);
      previous_hash = hash;
      begin = end + 1;
    }
    previous = ends[count] + 1;
    start = begin;
  }
  for (uint32_t end = from; end < length; ++end) {
    if (text[end] == kSpace) piece(end, KeywordWordGate::HashOf(text + start, end - start));
  }
  piece(length, KeywordWordGate::HashOf(text + start, length - start));
}

// The walk compiled for the processors that take the vector space finder,
// whose BMI2 shifts save a move per probe, and for all others; over the
// gate's bits or bytes.
using CheckFunction = void (*)(void*, uint32_t, uint32_t, uint32_t);

template <bool Pairs, class Gate>
void WalkPortable(const uint8_t* text, uint32_t length, Gate gate, CheckFunction check,
                  void* context) {
  ForEachCandidate<Pairs>(text, length, gate, [check, context](uint32_t a, uint32_t b, uint32_t c) {
    check(context, a, b, c);
  });
}

#if defined(__x86_64__)
template <bool Pairs, class Gate>
__attribute__((target("avx512f,avx512bw,bmi,bmi2"))) void WalkVector(const uint8_t* text,
                                                                     uint32_t length, Gate gate,
                                                                     CheckFunction check,
                                                                     void* context) {
  ForEachCandidate<Pairs>(text, length, gate, [check, context](uint32_t a, uint32_t b, uint32_t c) {
    check(context, a, b, c);
  });
}
#else
template <bool Pairs, class Gate>
void WalkVector(const uint8_t* text, uint32_t length, Gate gate, CheckFunction check,
                void* context) {
  WalkPortable<Pairs>(text, length, gate, check, context);
}
#endif

template <class Gate>
void Walk(const uint8_t* text, uint32_t length, Gate gate, bool pairs, CheckFunction check,
          void* context) {
  const bool vector = KeywordSpaceFinder::Vectorised();
  (vector ? (pairs ? WalkVector<true, Gate> : WalkVector<false, Gate>)
          : (pairs ? WalkPortable<true, Gate> : WalkPortable<false, Gate>))(text, length, gate,
                                                                            check, context);
}

}  // namespace

void DarEdeKeywordMatcher::ScanWords(const uint8_t* text, uint32_t length) {
  const KeywordWordIndex& index = trie_.words;
  word_hits_.clear();
  span_hits_.clear();
  struct Context {
    DarEdeKeywordMatcher* matcher;
    const uint8_t* text;
    uint32_t length;
  } context{this, text, length};
  const CheckFunction check = [](void* c, uint32_t previous, uint32_t start, uint32_t end) {
    const Context& at = *static_cast<const Context*>(c);
    at.matcher->CheckPiece(previous, start, end, at.text, at.length);
  };
  ScanMarked(text, length);
  if (index.gate.empty()) {
    ScanEveryPiece(text, length);
    ReportWordHits(text, length);
    return;
  }
  const bool pairs = !index.pairs.empty();
  if (!index.sieve.empty() && KeywordSieveWalk::Vectorised()) {
    KeywordSieveWalk::Walk(text, length, index.sieve, check, &context);
  } else if (index.gate.byte_slots()) {
    Walk(text, length, index.gate.byte_view(), pairs, check, &context);
  } else {
    Walk(text, length, index.gate.view(), pairs, check, &context);
  }
  ReportWordHits(text, length);
}

void DarEdeKeywordMatcher::ScanEveryPiece(const uint8_t* text, uint32_t length) {
  const KeywordWordIndex& index = trie_.words;
  const uint8_t* pool = index.pool.data();
  const uint8_t* limit = text + length;
  const bool pairs = !index.pairs.empty();
  uint32_t listed[kChunk + KeywordSpaceFinder::kSlack];
  uint32_t start = 0, previous_start = 0;
  uint64_t previous_hash = 0;
  const auto piece = [&](uint32_t end) {
    const uint32_t n = end - start;
    const uint64_t hash = keyword_hash::HashBytes(text + start, n, limit);
    if (index.filter.MayContain(hash)) {
      for (const uint32_t header : index.words.Find(hash, text + start, n, pool)) {
        word_hits_.push_back(WordHit{end, header});
      }
    }
    if (pairs && start != 0) {
      // A span text keyed by the previous piece and this one.
      const uint64_t pair = keyword_hash::PairHash(previous_hash, hash);
      if (index.filter.MayContain(pair)) {
        for (const uint32_t t :
             index.pairs.Find(pair, text + previous_start, end - previous_start, pool)) {
          CheckSpan(t, previous_start, text, length);
        }
      }
    }
    previous_start = start;
    previous_hash = hash;
    start = end + 1;
  };
  for (uint32_t from = 0; from < length;) {
    const uint32_t n = length - from < kChunk ? length - from : kChunk;
    const size_t count = KeywordSpaceFinder::Find(text + from, n, from, listed);
    for (size_t k = 0; k < count; ++k) piece(listed[k]);
    from += n;
  }
  piece(length);
}

void DarEdeKeywordMatcher::CheckPiece(uint32_t previous, uint32_t start, uint32_t end,
                                      const uint8_t* text, uint32_t length) {
  const KeywordWordIndex& index = trie_.words;
  const uint8_t* pool = index.pool.data();
  const uint8_t* limit = text + length;
  const uint64_t hash = keyword_hash::HashBytes(text + start, end - start, limit);
  if (index.filter.MayContain(hash)) {
    for (const uint32_t header : index.words.Find(hash, text + start, end - start, pool)) {
      word_hits_.push_back(WordHit{end, header});
    }
  }
  if (index.pairs.empty() || start == 0) return;
  // A span text keyed by the previous piece and this one.
  const uint64_t pair = keyword_hash::PairHash(
      keyword_hash::HashBytes(text + previous, start - 1 - previous, limit), hash);
  if (!index.filter.MayContain(pair)) return;
  for (const uint32_t t : index.pairs.Find(pair, text + previous, end - previous, pool)) {
    CheckSpan(t, previous, text, length);
  }
}

void DarEdeKeywordMatcher::CheckSpan(uint32_t index, uint32_t start, const uint8_t* text,
                                     uint32_t length) {
  // `start` is where the text's keyed pair of pieces starts; the text
  // starts `lead` bytes before, at a piece's start.
  const KeywordWordIndex::Text& candidate = trie_.words.texts[index];
  if (start < candidate.lead) return;
  const uint32_t from = start - candidate.lead;
  if ((from != 0 && text[from - 1] != kSpace) || uint64_t{from} + candidate.length > length ||
      std::memcmp(text + from, trie_.words.pool.data() + candidate.offset, candidate.length) != 0) {
    return;
  }
  span_hits_.push_back(WordHit{from + candidate.length, candidate.header});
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
  matches_.reserve(
      matches_.size() +
      std::min<size_t>(word_hits_.size() + span_hits_.size() + marked_hits_.size(), length / 4));
  // Three lists in order, of distinct texts: no two hits tie.
  const std::vector<WordHit>* lists[] = {&word_hits_, &span_hits_, &marked_hits_};
  size_t next[] = {0, 0, 0};
  for (;;) {
    int pick = -1;
    for (int k = 0; k < 3; ++k) {
      if (next[k] < lists[k]->size() &&
          (pick < 0 || before((*lists[k])[next[k]], (*lists[pick])[next[pick]]))) {
        pick = k;
      }
    }
    if (pick < 0) return;
    const WordHit hit = (*lists[pick])[next[pick]++];
    ReportOutput(hit.header, text, hit.end, hit.end < length && text[hit.end] != kSpace);
  }
}

}  // namespace anon::easy
