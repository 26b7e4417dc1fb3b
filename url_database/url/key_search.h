// Search of a sorted array of URL keys: the position of the first key not
// below the sought one (like std::lower_bound), found by interpolation.
//
// URL keys are folded MD5 digests, so they are spread evenly over the 64-bit
// range: interpolation lands within a few entries of the answer and touches
// three or four cache lines where a binary search over a million keys
// touches twenty. Unevenly spread keys (crafted images) cannot slow it much:
// after a few guesses that do not halve the range it falls back to binary
// search.
//
// Thread safety: reads only the array.

#ifndef URL_DATABASE_URL_KEY_SEARCH_H_
#define URL_DATABASE_URL_KEY_SEARCH_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace um {
namespace db {

inline size_t LowerBoundKey(const uint64_t* keys, size_t count, uint64_t key) {
  size_t lo = 0;
  size_t hi = count;  // the answer lies in [lo, hi]
  for (int guesses = 0; hi - lo > 16 && guesses < 6; ++guesses) {
    const uint64_t first = keys[lo];
    if (key <= first) return lo;
    const uint64_t last = keys[hi - 1];
    if (key > last) return hi;
    // first < key <= last, so the guess lies in [lo, hi - 1].
    const size_t span = hi - 1 - lo;
    const size_t guess =
        lo + static_cast<size_t>(static_cast<unsigned __int128>(key - first) * span /
                                 (last - first));
    if (keys[guess] < key) {
      lo = guess + 1;
    } else {
      hi = guess;
      if (keys[hi] >= key && (hi == lo || keys[hi - 1] < key)) return hi;
    }
  }
  return static_cast<size_t>(std::lower_bound(keys + lo, keys + hi, key) - keys);
}

// One search of a batch: the first position of keys[0..count) not below key.
struct KeyQuery {
  const uint64_t* keys;
  size_t count;
  uint64_t key;
};

// Runs LowerBoundKey for every query side by side (each query may search
// its own array): each round makes one guess for every search still open and
// prefetches them all before reading any, so the cache misses of the
// searches overlap instead of queueing. At most kMaxKeyBatch queries.
constexpr size_t kMaxKeyBatch = 32;

inline void LowerBoundKeys(const KeyQuery* queries, size_t n, size_t* out) {
  size_t lo[kMaxKeyBatch];
  size_t hi[kMaxKeyBatch];  // the answer of search i lies in [lo[i], hi[i]]
  size_t guess[kMaxKeyBatch];
  bool open[kMaxKeyBatch];
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  for (size_t i = 0; i < n; ++i) {
    lo[i] = 0;
    hi[i] = queries[i].count;
    open[i] = true;
  }
  for (int round = 0; round < 6; ++round) {
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if (!open[i]) continue;
      if (hi[i] - lo[i] <= 16) {
        open[i] = false;
        continue;
      }
      const uint64_t* keys = queries[i].keys;
      const uint64_t key = queries[i].key;
      const uint64_t first = keys[lo[i]];
      const uint64_t last = keys[hi[i] - 1];
      if (key <= first) {
        hi[i] = lo[i];
        open[i] = false;
        continue;
      }
      if (key > last) {
        lo[i] = hi[i];
        open[i] = false;
        continue;
      }
      guess[i] = lo[i] + static_cast<size_t>(static_cast<unsigned __int128>(key - first) *
                                             (hi[i] - 1 - lo[i]) / (last - first));
      __builtin_prefetch(keys + guess[i]);
      any = true;
    }
    if (!any) break;
    for (size_t i = 0; i < n; ++i) {
      if (!open[i]) continue;
      if (queries[i].keys[guess[i]] < queries[i].key) {
        lo[i] = guess[i] + 1;
      } else {
        hi[i] = guess[i];
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const uint64_t* keys = queries[i].keys;
    out[i] = static_cast<size_t>(std::lower_bound(keys + lo[i], keys + hi[i], queries[i].key) - keys);
  }
}

// The same over one array.
inline void LowerBoundKeys(const uint64_t* keys, size_t count, const uint64_t* sought, size_t n,
                           size_t* out) {
  KeyQuery queries[kMaxKeyBatch];
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  for (size_t i = 0; i < n; ++i) queries[i] = KeyQuery{keys, count, sought[i]};
  LowerBoundKeys(queries, n, out);
}

}  // namespace db
}  // namespace um

#endif  // URL_DATABASE_URL_KEY_SEARCH_H_
