#include "url_database/hash/key_find.h"

#include <emmintrin.h>

#include "url_database/hash/key_bucket_index.h"

namespace um {
namespace db {
namespace {

// Index lines stay in the caches for the next URL's probes; keys are read
// once and requested for a short stay.
inline void Prefetch(const void* at) { __builtin_prefetch(at, 0, 3); }
inline void PrefetchOnce(const void* at) { __builtin_prefetch(at, 0, 0); }

// Bit j set where line.prints[j] == print, for j < kPrintsPerLine. The
// last load reads into the next line, which the index always has.
uint32_t MatchingPrints(const KeyLine& line, uint16_t print) {
  const __m128i sought = _mm_set1_epi16(static_cast<short>(print));
  const uint8_t* prints = reinterpret_cast<const uint8_t*>(line.prints);
  uint64_t bytes = 0;  // two bits a fingerprint
  for (size_t j = 0; j < 4; ++j) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prints + 16 * j));
    const uint64_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, sought)));
    bytes |= mask << (16 * j);
  }
  uint32_t hits = 0;
  for (uint64_t b = bytes & 0x5555555555555555ull; b != 0; b &= b - 1)
    hits |= uint32_t{1} << (__builtin_ctzll(b) / 2);
  return hits & ((uint32_t{1} << KeyLine::kPrintsPerLine) - 1);
}

// Of a line whose prints fit: bit j set where side's key j has print.
uint32_t SideMatches(const KeyLine& line, int side, uint16_t print) {
  const unsigned offset = side == 0 ? 0 : line.count[0];
  return (MatchingPrints(line, print) >> offset) & ((uint32_t{1} << line.count[side]) - 1);
}

// How a lookup of the batch goes on after its line is read.
enum class Stage : uint8_t { kDone, kPrints, kRange };

}  // namespace

void FindKeys(const KeyProbe* probes, size_t n, size_t* out) {
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  Stage stage[kMaxKeyBatch];
  const KeyLine* line[kMaxKeyBatch];
  uint32_t hits[kMaxKeyBatch];
  // The index lines.
  for (size_t i = 0; i < n; ++i) {
    const KeyProbe& probe = probes[i];
    out[i] = kKeyNotFound;
    if (probe.index != nullptr && probe.index->Covers(probe.side, probe.count)) {
      line[i] = probe.index->LineOf(probe.key);
      Prefetch(line[i]);
      stage[i] = Stage::kPrints;
    } else {
      stage[i] = Stage::kRange;
    }
  }
  // The keys whose fingerprint matches.
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kPrints) continue;
    const KeyProbe& probe = probes[i];
    if (!line[i]->Fits()) {
      stage[i] = Stage::kRange;
      continue;
    }
    hits[i] = SideMatches(*line[i], probe.side, KeyBucketIndex::PrintOf(probe.key));
    if (hits[i] == 0) {
      stage[i] = Stage::kDone;
      continue;
    }
    for (uint32_t h = hits[i]; h != 0; h &= h - 1) {
      const size_t position = line[i]->first[probe.side] + static_cast<size_t>(__builtin_ctz(h));
      PrefetchOnce(probe.keys + position);
      if (probe.values != nullptr && position < probe.valueCount)
        Prefetch(probe.values + position * probe.valueBits / 32);
    }
  }
  // Equal keys are adjacent and share a fingerprint: the first candidate
  // equal to the key is the first such key.
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kPrints) continue;
    const size_t first = line[i]->first[probes[i].side];
    const uint64_t* keys = probes[i].keys + first;
    for (uint32_t h = hits[i]; h != 0; h &= h - 1) {
      const size_t j = static_cast<size_t>(__builtin_ctz(h));
      if (keys[j] == probes[i].key) {
        out[i] = first + j;
        break;
      }
    }
  }
  // Full buckets and arrays without an index, by lower bound.
  KeyQuery queries[kMaxKeyBatch];
  size_t rangeFirst[kMaxKeyBatch];
  size_t which[kMaxKeyBatch];
  size_t ranged = 0;
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kRange) continue;
    const KeyProbe& probe = probes[i];
    const KeyRange range = probe.index != nullptr
                               ? probe.index->RangeOf(probe.side, probe.key, probe.count)
                               : KeyRange{0, probe.count};
    rangeFirst[ranged] = range.first;
    queries[ranged] = KeyQuery{probe.keys + range.first, range.last - range.first, probe.key,
                               range.low, range.high};
    which[ranged++] = i;
  }
  if (ranged == 0) return;
  size_t answers[kMaxKeyBatch];
  LowerBoundKeys(queries, ranged, answers);
  for (size_t r = 0; r < ranged; ++r) {
    const size_t i = which[r];
    if (answers[r] < queries[r].count && queries[r].keys[answers[r]] == probes[i].key)
      out[i] = rangeFirst[r] + answers[r];
  }
}

}  // namespace db
}  // namespace um
