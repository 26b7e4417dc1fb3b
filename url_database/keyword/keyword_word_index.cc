/*
 * Turns the folded pattern list into the tables the matcher's word path probes. A first pass over
 * the patterns sizes the byte pool and decides whether an index is possible; a second copies each
 * indexed text into the pool and makes one key for it, the whole text if it has no space,
 * otherwise two neighbouring pieces of it. The gate, sieve, filter and both hash tables are then
 * filled from those same two key lists, so a key that passes one stage is known to the next. Keys
 * refer to their bytes by pool offset, so the pool must be complete before the tables are built.
 */
#include "url_database/keyword/keyword_word_index.h"

#include <cstring>

#include "url_database/keyword/keyword_hash.h"

namespace um::db {

namespace {

using keyword_hash::HashBytes;
using keyword_hash::PairHash;

constexpr uint8_t kSpace = 0x20;
constexpr size_t kMaxGateKeys = size_t{1} << 19;

// Calls word(bytes, n) for the text of every word key and pair(first, m,
// second, n) for the two pieces of every pair key, their bytes in `pool`.
template <class Word, class Pair>
void ForEachKeyText(const std::vector<ByteKeyTable::Key>& words,
                    const std::vector<ByteKeyTable::Key>& pairs, const uint8_t* pool, Word&& word,
                    Pair&& pair) {
  for (const ByteKeyTable::Key& k : words) word(pool + k.offset, k.length);
  for (const ByteKeyTable::Key& k : pairs) {
    const uint8_t* bytes = pool + k.offset;
    // A pair key holds exactly one space, since its two pieces have none inside, so the search
    // always succeeds and either piece may be empty.
    const size_t first = static_cast<size_t>(
        static_cast<const uint8_t*>(std::memchr(bytes, kSpace, k.length)) - bytes);
    pair(bytes, first, bytes + first + 1, k.length - first - 1);
  }
}

}  // namespace

KeywordWordIndex KeywordWordIndex::Build(const std::vector<PatternList::Pattern>& patterns,
                                         const std::vector<uint32_t>& outputs) {
  KeywordWordIndex index;
  // Starts at 8 for the zero bytes appended after the last text; the sum is 64-bit so that the
  // limit check below cannot be fooled by wrapping.
  uint64_t total = 8;
  size_t indexed = 0;
  for (const PatternList::Pattern& p : patterns) {
    if (!Indexes(outputs[p.value])) continue;
    total += p.length();
    ++indexed;
  }
  // Returns with `usable` still false, so the caller builds transitions for the whole automaton
  // instead. Passing this check also guarantees that every pool offset fits in 32 bits.
  if (indexed == 0 || total > UINT32_MAX) return index;
  index.partial = indexed < patterns.size();
  index.pool.reserve(static_cast<size_t>(total));
  std::vector<ByteKeyTable::Key> words, pairs;
  for (const PatternList::Pattern& p : patterns) {
    if (!Indexes(outputs[p.value])) continue;
    const uint32_t offset = static_cast<uint32_t>(index.pool.size());
    index.pool.insert(index.pool.end(), p.bytes(), p.bytes() + p.length());
    const uint8_t* bytes = p.bytes();
    const uint8_t* limit = bytes + p.length();
    const uint8_t* first = static_cast<const uint8_t*>(std::memchr(bytes, kSpace, p.length()));
    if (first == nullptr) {
      words.push_back({HashBytes(bytes, p.length(), limit), offset, p.length(), p.value});
      continue;
    }
    // The span is keyed by the two neighbouring pieces most likely rare:
    // the pair whose shorter piece is longest, then the longest pair, then
    // the first. (Short pieces are frequent words: "of the" starts many
    // runs of text that "of the license" does not.)
    size_t lead = 0, pair_length = 0, best_short = 0, best_sum = 0;
    size_t before_at = 0, before_length = static_cast<size_t>(first - bytes);
    for (const uint8_t* at = first + 1;;) {
      const uint8_t* space = static_cast<const uint8_t*>(std::memchr(at, kSpace, limit - at));
      const uint8_t* end = space != nullptr ? space : limit;
      const size_t length = static_cast<size_t>(end - at);
      const size_t shorter = length < before_length ? length : before_length;
      const size_t sum = length + before_length;
      // For "of the license", the pair "of the" scores shorter 2, sum 5; "the license" scores 3
      // and 10 and replaces it, giving lead 3 and pair_length 11. The zero test accepts the first
      // pair even if both its pieces are empty; strict comparisons keep the earlier pair on a tie.
      if (pair_length == 0 || shorter > best_short || (shorter == best_short && sum > best_sum)) {
        lead = before_at;
        pair_length = static_cast<size_t>(end - bytes) - before_at;
        best_short = shorter;
        best_sum = sum;
      }
      if (space == nullptr) break;
      before_at = static_cast<size_t>(at - bytes);
      before_length = length;
      at = space + 1;
    }
    const uint8_t* pair = bytes + lead;
    const size_t split = static_cast<size_t>(
        static_cast<const uint8_t*>(std::memchr(pair, kSpace, pair_length)) - pair);
    const uint64_t hash = PairHash(HashBytes(pair, split, limit),
                                   HashBytes(pair + split + 1, pair_length - split - 1, limit));
    // The value is the index the next line's entry will get, so this push must come first.
    pairs.push_back({hash, offset + static_cast<uint32_t>(lead), static_cast<uint32_t>(pair_length),
                     static_cast<uint32_t>(index.texts.size())});
    index.texts.push_back(Text{offset, p.length(), p.value, static_cast<uint32_t>(lead)});
  }
  index.pool.insert(index.pool.end(), 8, 0);
  const uint8_t* pool = index.pool.data();
  // Past kMaxGateKeys (under 8 bits a key) the gate would pass too many
  // pieces to pay for itself.
  if (words.size() + pairs.size() <= kMaxGateKeys) {
    index.gate.Reset(words.size() + pairs.size());
    ForEachKeyText(
        words, pairs, pool,
        [&](const uint8_t* p, size_t n) { index.gate.Add(KeywordWordGate::HashOf(p, n)); },
        [&](const uint8_t* a, size_t m, const uint8_t* b, size_t n) {
          // The gate combines its own short hashes here, not the full hashes stored in the keys;
          // the scan must probe it with the same functions.
          index.gate.Add(KeywordWordGate::PairHash(KeywordWordGate::HashOf(a, m),
                                                   KeywordWordGate::HashOf(b, n)));
        });
  }
  if (words.size() + pairs.size() <= KeywordWordSieve::kMaxKeys) {
    index.sieve.Reset();
    ForEachKeyText(
        words, pairs, pool,
        [&](const uint8_t* p, size_t n) { index.sieve.AddWord(KeywordWordSieve::HashOf(p, n)); },
        [&](const uint8_t* a, size_t m, const uint8_t* b, size_t n) {
          index.sieve.AddPair(KeywordWordSieve::PairHash(KeywordWordSieve::HashOf(a, m),
                                                         KeywordWordSieve::HashOf(b, n)));
        });
  }
  // Words and pairs share one filter, keyed by the full hashes.
  index.filter.Reset(words.size() + pairs.size());
  for (const ByteKeyTable::Key& k : words) index.filter.Add(k.hash);
  for (const ByteKeyTable::Key& k : pairs) index.filter.Add(k.hash);
  index.words.Build(words, pool);
  index.pairs.Build(pairs, pool);
  index.usable = true;
  return index;
}

}  // namespace um::db
