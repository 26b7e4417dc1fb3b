// Batched exact lookups of URL keys in sorted key arrays, through their
// probe indexes (key_bucket_index.h).
//
// The lookups of a batch run in stages, each one's memory requested for
// every lookup before any is read, so that the misses of a URL's probes
// overlap instead of queueing: the index lines, then only the keys whose
// fingerprint matches. A bucket too full for its line (crafted images) and
// an array the index does not cover are searched by lower bound
// (key_search.h) over their range.
//
// Thread safety: reads only the arrays and indexes.

#ifndef RZK_URL_DATABASE_HASH_KEY_FIND_H_
#define RZK_URL_DATABASE_HASH_KEY_FIND_H_

#include <cstddef>
#include <cstdint>

#include "url_database/hash/key_search.h"

namespace um {
namespace db {

class KeyBucketIndex;

// One lookup of a batch: key among the sorted keys[0..count), side `side`
// of the index (null for none) built over them. No default member values:
// a batch's array is filled by its caller, not zeroed first. With values, the keys' packed values
// (valueBits each, valueCount of them, in a stream of u32 words) are the
// next thing the caller reads of a found key: the value of a candidate is
// requested together with the key.
struct KeyProbe {
  const KeyBucketIndex* index;
  int side;
  const uint64_t* keys;
  size_t count;
  uint64_t key;
  const uint32_t* values;
  size_t valueCount;
  uint32_t valueBits;
};

constexpr size_t kKeyNotFound = static_cast<size_t>(-1);

// out[i] := the position of the first key equal to probes[i].key, or
// kKeyNotFound, for the first min(n, kMaxKeyBatch) probes.
void FindKeys(const KeyProbe* probes, size_t n, size_t* out);

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_FIND_H_
