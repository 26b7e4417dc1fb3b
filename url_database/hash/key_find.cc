#include "url_database/hash/key_find.h"

#include <emmintrin.h>

#include "url_database/hash/key_bucket_index.h"

namespace um {
namespace db {
namespace {

// Table entries and fingerprints stay in the caches for the next URL's
// probes; keys are read once and requested for a short stay.
inline void Prefetch(const void* at) { __builtin_prefetch(at, 0, 3); }
inline void PrefetchOnce(const void* at) { __builtin_prefetch(at, 0, 0); }

// Bit j set where prints[j] == print, for j < span (at most kMaxScanKeys);
// prints is readable to a multiple of 16 bytes past span.
uint64_t MatchingPrints(const uint8_t* prints, size_t span, uint8_t print) {
  const __m128i sought = _mm_set1_epi8(static_cast<char>(print));
  uint64_t hits = 0;
  for (size_t j = 0; j < span; j += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prints + j));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, sought)));
    hits |= static_cast<uint64_t>(mask) << j;
  }
  return span >= 64 ? hits : hits & ((uint64_t{1} << span) - 1);
}

// How a lookup of the batch goes on after its bucket is known.
enum class Stage : uint8_t { kDone, kPrints, kRange };

}  // namespace

void FindKeys(const KeyProbe* probes, size_t n, size_t* out) {
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  Stage stage[kMaxKeyBatch];
  size_t first[kMaxKeyBatch];
  size_t span[kMaxKeyBatch];
  uint64_t hits[kMaxKeyBatch];
  // The bucket table entries.
  for (size_t i = 0; i < n; ++i) {
    const KeyProbe& probe = probes[i];
    if (probe.index != nullptr && probe.index->Covers(probe.count))
      Prefetch(probe.index->StartOf(probe.index->BucketOf(probe.key)));
  }
  // The buckets' fingerprints.
  for (size_t i = 0; i < n; ++i) {
    const KeyProbe& probe = probes[i];
    out[i] = kKeyNotFound;
    if (probe.index == nullptr || !probe.index->Covers(probe.count)) {
      stage[i] = Stage::kRange;
      first[i] = 0;
      span[i] = probe.count;
      continue;
    }
    const uint32_t* start = probe.index->StartOf(probe.index->BucketOf(probe.key));
    first[i] = start[0];
    span[i] = start[1] - start[0];
    if (span[i] == 0) {
      stage[i] = Stage::kDone;
    } else if (span[i] > kMaxScanKeys) {
      stage[i] = Stage::kRange;
    } else {
      stage[i] = Stage::kPrints;
      const uint8_t* prints = probe.index->PrintsAt(first[i]);
      Prefetch(prints);
      Prefetch(prints + span[i] - 1);
    }
  }
  // The keys whose fingerprint matches.
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kPrints) continue;
    const KeyProbe& probe = probes[i];
    hits[i] = MatchingPrints(probe.index->PrintsAt(first[i]), span[i],
                             probe.index->PrintOf(probe.key));
    for (uint64_t h = hits[i]; h != 0; h &= h - 1) {
      const size_t position = first[i] + static_cast<size_t>(__builtin_ctzll(h));
      PrefetchOnce(probe.keys + position);
      if (probe.values != nullptr && position < probe.valueCount)
        Prefetch(probe.values + position * probe.valueBits / 32);
    }
  }
  // Equal keys are adjacent and share a fingerprint: the first candidate
  // equal to the key is the first such key.
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kPrints) continue;
    const uint64_t* keys = probes[i].keys + first[i];
    for (uint64_t h = hits[i]; h != 0; h &= h - 1) {
      const size_t j = static_cast<size_t>(__builtin_ctzll(h));
      if (keys[j] == probes[i].key) {
        out[i] = first[i] + j;
        break;
      }
    }
  }
  // Long buckets and arrays without an index, by lower bound.
  KeyQuery queries[kMaxKeyBatch];
  size_t which[kMaxKeyBatch];
  size_t ranged = 0;
  for (size_t i = 0; i < n; ++i) {
    if (stage[i] != Stage::kRange) continue;
    const KeyProbe& probe = probes[i];
    KeyQuery& query = queries[ranged];
    query = KeyQuery{probe.keys + first[i], span[i], probe.key};
    if (probe.index != nullptr && probe.index->Covers(probe.count)) {
      const KeyRange range = probe.index->RangeOf(probe.key, probe.count);
      query.low = range.low;
      query.high = range.high;
    }
    which[ranged++] = i;
  }
  if (ranged == 0) return;
  size_t answers[kMaxKeyBatch];
  LowerBoundKeys(queries, ranged, answers);
  for (size_t r = 0; r < ranged; ++r) {
    const size_t i = which[r];
    if (answers[r] < queries[r].count && queries[r].keys[answers[r]] == probes[i].key)
      out[i] = first[i] + answers[r];
  }
}

}  // namespace db
}  // namespace um
