// Search of a sorted array of URL keys: the position of the first key not
// below the sought one (like std::lower_bound), found by interpolation.
//
// URL keys are folded MD5 digests, so they are spread evenly over the 64-bit
// range. A short array (a bucket of the bucket index, whose value range is
// known) is read once: the keys in a window around the interpolated guess,
// about twice the expected error wide, all requested at once, then counted.
// A longer one is searched in rounds: an interpolated guess, checked against
// a second read about the square root of the range away, brackets the
// answer within two rounds of reads over a million keys, where a binary
// search makes twenty dependent reads. Unevenly spread keys (crafted images)
// cannot slow it much: a window that misses the answer leaves a shorter
// range to search, and after six rounds the search falls back to binary
// search.
//
// Thread safety: reads only the array.

#ifndef RZK_URL_DATABASE_HASH_KEY_SEARCH_H_
#define RZK_URL_DATABASE_HASH_KEY_SEARCH_H_

#include <cstddef>
#include <cstdint>

namespace um {
namespace db {

// One search of a batch: the first position of keys[0..count) not below key.
// [low, high] is the value range that the keys are known to lie in (the
// whole range when nothing is known); the guesses start from it, so keys
// outside it only cost time.
struct KeyQuery {
  const uint64_t* keys;
  size_t count;
  uint64_t key;
  uint64_t low = 0;
  uint64_t high = UINT64_MAX;
};

// The most queries that one LowerBoundKeys call answers.
constexpr size_t kMaxKeyBatch = 32;

// out[i] := LowerBoundKey over queries[i], for the first min(n, kMaxKeyBatch)
// queries; each query may search its own array.
void LowerBoundKeys(const KeyQuery* queries, size_t n, size_t* out);

// The same over one array: out[i] for sought[i].
void LowerBoundKeys(const uint64_t* keys, size_t count, const uint64_t* sought, size_t n,
                    size_t* out);

// The position of the first key of the sorted keys[0..count) not below key
// (like std::lower_bound).
size_t LowerBoundKey(const uint64_t* keys, size_t count, uint64_t key);

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_SEARCH_H_