#include "url_database/hash/key_search.h"

namespace um {
namespace db {
namespace {

// Keys are read once per search and seldom again soon: their lines are
// requested for a short stay, so that they do not push the bucket tables and
// the mask tries out of the outer caches.
inline void PrefetchOnce(const uint64_t* at) { __builtin_prefetch(at, 0, 0); }

// Brackets of at most this many keys (four cache lines) are searched by
// counting, their lines all requested at once.
constexpr size_t kFinalSpan = 32;
// Spans above kFinalSpan up to this many keys are read through one window.
constexpr size_t kMaxWindowSpan = 256;
// Brackets up to this size are counted, longer ones bisected.
constexpr size_t kCountSpan = 64;

// std::lower_bound over keys[0..count) without branches on the keys: the
// halving steps compile to conditional moves, so the unpredictable
// comparisons of evenly spread keys cost no mispredictions.
size_t LowerBoundInBracket(const uint64_t* keys, size_t count, uint64_t key) {
  if (count == 0) return 0;
  const uint64_t* base = keys;
  while (count > 1) {
    const size_t half = count / 2;
    base = base[half] < key ? base + half : base;
    count -= half;
  }
  return static_cast<size_t>(base - keys) + (*base < key);
}

// The same for a short sorted bracket: the keys below `key` are its first
// ones, so their count is the answer. The reads do not wait on each other,
// as the halving steps' reads do.
size_t CountBelow(const uint64_t* keys, size_t count, uint64_t key) {
  size_t below = 0;
  for (size_t i = 0; i < count; ++i) below += keys[i] < key;
  return below;
}

// About half the square root of span, at least 1.
size_t Reach(size_t span) {
  // root: the power of two whose square first reaches span.
  const int bits = span <= 1 ? 0 : 64 - __builtin_clzll(static_cast<unsigned long long>(span - 1));
  const size_t root = size_t{1} << ((bits + 1) / 2);
  return root / 2 + 1;
}

// floor(sqrt(span)) + 1 for every windowed span, computed once.
struct WindowReachTable {
  uint8_t reach[kMaxWindowSpan + 1];
  constexpr WindowReachTable() : reach() {
    size_t root = 0;
    for (size_t span = 0; span <= kMaxWindowSpan; ++span) {
      while ((root + 1) * (root + 1) <= span) ++root;
      reach[span] = static_cast<uint8_t>(root + 1);
    }
  }
};
constexpr WindowReachTable kWindowReach;

// Half the width of a window over span evenly spread keys (span at most
// kMaxWindowSpan): the rank of a key among them is off its interpolated
// guess by sqrt(span) / 2 at most as a standard deviation, so the window
// spans twice that on each side.
size_t WindowReach(size_t span) { return kWindowReach.reach[span]; }

// Where `key` would stand among `span` keys spread evenly over [low, high].
size_t Interpolate(uint64_t key, uint64_t low, uint64_t high, size_t span) {
  if (key <= low) return 0;
  if (key >= high) return span;
  const double share =
      static_cast<double>(key - low) / (static_cast<double>(high - low) + 1.0);
  const size_t guess = static_cast<size_t>(share * static_cast<double>(span));
  return guess < span ? guess : span;
}

}  // namespace

// Each round makes one guess for every search still open and prefetches them
// all before reading any, so the cache misses of the searches overlap instead
// of queueing.
void LowerBoundKeys(const KeyQuery* queries, size_t n, size_t* out) {
  size_t lo[kMaxKeyBatch];
  size_t hi[kMaxKeyBatch];  // the answer of search i lies in [lo[i], hi[i]]
  size_t guess[kMaxKeyBatch];
  size_t reach[kMaxKeyBatch];
  bool open[kMaxKeyBatch];
  bool windowed[kMaxKeyBatch];
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  // Windows: a short span's keys around the guess, with the key just before
  // and just after, all requested before any is read.
  for (size_t i = 0; i < n; ++i) {
    const KeyQuery& query = queries[i];
    const size_t span = query.count;
    lo[i] = 0;
    hi[i] = span;
    open[i] = true;
    windowed[i] = span > kFinalSpan && span <= kMaxWindowSpan;
    if (!windowed[i]) continue;
    const size_t g = Interpolate(query.key, query.low, query.high, span);
    const size_t w = WindowReach(span);
    lo[i] = g > w ? g - w : 0;
    hi[i] = g + w < span ? g + w : span;
    const size_t first = lo[i] > 0 ? lo[i] - 1 : 0;
    const size_t last = hi[i] < span ? hi[i] : span - 1;
    for (size_t p = first; p <= last; p += 8) PrefetchOnce(query.keys + p);
    PrefetchOnce(query.keys + last);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!windowed[i]) continue;
    const uint64_t* keys = queries[i].keys;
    const uint64_t key = queries[i].key;
    if (lo[i] > 0 && keys[lo[i] - 1] >= key) {
      // The answer lies before the window.
      hi[i] = lo[i] - 1;
      lo[i] = 0;
    } else if (hi[i] < queries[i].count && keys[hi[i]] < key) {
      // ... or after it.
      lo[i] = hi[i] + 1;
      hi[i] = queries[i].count;
    } else {
      open[i] = false;
    }
  }
  for (int round = 0; round < 6; ++round) {
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if (!open[i]) continue;
      if (hi[i] - lo[i] <= kFinalSpan) {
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
      const size_t span = hi[i] - lo[i];
      // In double precision: a 128-bit division would cost more than the
      // cache miss it saves. Rounding may land one off; clamp into range.
      size_t offset =
          static_cast<size_t>(static_cast<double>(key - first) / static_cast<double>(last - first) *
                              static_cast<double>(span - 1));
      if (offset > span - 1) offset = span - 1;
      guess[i] = lo[i] + offset;
      // The guess of evenly spread keys is off by about the square root of
      // the span: a second read that far on either side brackets the answer
      // in the same round.
      reach[i] = Reach(span);
      PrefetchOnce(keys + guess[i]);
      PrefetchOnce(keys + (guess[i] + reach[i] < hi[i] ? guess[i] + reach[i] : hi[i] - 1));
      PrefetchOnce(keys + (guess[i] >= lo[i] + reach[i] ? guess[i] - reach[i] : lo[i]));
      any = true;
    }
    if (!any) break;
    for (size_t i = 0; i < n; ++i) {
      if (!open[i]) continue;
      const uint64_t* keys = queries[i].keys;
      const uint64_t key = queries[i].key;
      const size_t g = guess[i];
      if (keys[g] < key) {
        lo[i] = g + 1;
        const size_t p = g + reach[i] < hi[i] ? g + reach[i] : hi[i] - 1;
        if (p >= lo[i]) {
          if (keys[p] >= key) {
            hi[i] = p;
          } else {
            lo[i] = p + 1;
          }
        }
      } else {
        hi[i] = g;
        const size_t p = g >= lo[i] + reach[i] ? g - reach[i] : lo[i];
        if (p < hi[i]) {
          if (keys[p] < key) {
            lo[i] = p + 1;
          } else {
            hi[i] = p;
          }
        }
      }
    }
  }
  // Every line of every short bracket is requested before any is read (a
  // long one, left by badly spread keys, only its first lines).
  for (size_t i = 0; i < n; ++i) {
    const uint64_t* keys = queries[i].keys;
    // A long bracket holds more than 16 keys: lo + 16 stays inside it.
    const size_t end = hi[i] - lo[i] <= kCountSpan ? hi[i] : lo[i] + 16;
    for (size_t p = lo[i]; p < end; p += 8) PrefetchOnce(keys + p);
    if (end > lo[i]) PrefetchOnce(keys + end - 1);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint64_t* bracket = queries[i].keys + lo[i];
    const size_t span = hi[i] - lo[i];
    const uint64_t key = queries[i].key;
    out[i] = lo[i] + (span <= kCountSpan ? CountBelow(bracket, span, key)
                                         : LowerBoundInBracket(bracket, span, key));
  }
}

void LowerBoundKeys(const uint64_t* keys, size_t count, const uint64_t* sought, size_t n,
                    size_t* out) {
  KeyQuery queries[kMaxKeyBatch];
  if (n > kMaxKeyBatch) n = kMaxKeyBatch;
  for (size_t i = 0; i < n; ++i) queries[i] = KeyQuery{keys, count, sought[i]};
  LowerBoundKeys(queries, n, out);
}

size_t LowerBoundKey(const uint64_t* keys, size_t count, uint64_t key) {
  const KeyQuery query{keys, count, key};
  size_t out;
  LowerBoundKeys(&query, 1, &out);
  return out;
}

}  // namespace db
}  // namespace um
