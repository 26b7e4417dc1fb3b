// A probe index over a sorted array of URL keys, built at commit: one cache
// line per bucket of about kKeysPerLine keys, holding the position of the
// bucket's first key, its key count and a 16-bit fingerprint of each key
// (its low bits). Bucket b of n holds the keys k with floor(k * n / 2^64) =
// b, so buckets follow key order and each is a run of the sorted array.
//
// URL keys are folded MD5 digests, spread evenly: a bucket's keys fit its
// line (kPrintsPerLine of them) but in about one bucket in a thousand. A
// lookup reads the key's line and reads a key only where its fingerprint
// matches, so a missing key (most probes of a URL) costs one line and no
// read of the key array, and a present one one line more; a false match
// comes once in about 4,000 missing keys. Buckets too full for their line
// (crafted images) are searched by range (see key_find.h): answers stay
// exact. About 4 bytes a key (the keys take 8). Arrays below kMinKeys keys or
// above UINT32_MAX keys get no index and are searched whole.
//
// Thread safety: built once on one thread, then only read by any number.

#ifndef RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_
#define RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "url_database/load/huge_page_allocator.h"

namespace um {
namespace db {

// Positions [first, last) of a key array; the sought lower bound lies in
// [first, last] (last itself when every key of the range is below it), and
// every key of the range lies in [low, high].
struct KeyRange {
  size_t first;
  size_t last;
  uint64_t low = 0;
  uint64_t high = UINT64_MAX;
};

// One bucket: count keys from position first; the fingerprints of the first
// min(count, kPrintsPerLine) of them.
struct alignas(64) KeyLine {
  static constexpr size_t kPrintsPerLine = 29;
  // A count this large is the bucket's only up to the next line's first.
  static constexpr uint16_t kCountSaturated = UINT16_MAX;

  uint32_t first;
  uint16_t count;
  uint16_t prints[kPrintsPerLine];
};
static_assert(sizeof(KeyLine) == 64, "one bucket a cache line");

class KeyBucketIndex {
 public:
  static constexpr size_t kKeysPerLine = 16;
  static constexpr size_t kMinKeys = 256;

  // The buckets of an index over count keys; 0 for none.
  static size_t LinesFor(size_t count);

  static uint16_t PrintOf(uint64_t key) { return static_cast<uint16_t>(key); }
  // The bucket of key among lines buckets: floor(key * lines / 2^64).
  static size_t BucketOf(uint64_t key, size_t lines) {
    return static_cast<size_t>((static_cast<unsigned __int128>(key) * lines) >> 64);
  }
  // The smallest key of bucket b of lines (b <= lines; UINT64_MAX for
  // lines itself).
  static uint64_t LowestKeyOf(size_t b, size_t lines);

  // Rebuilds the index over the sorted keys[0..count). Memory exhaustion
  // leaves no index (searches then cover the whole array) instead of
  // throwing: the index only makes searches faster.
  void Build(const uint64_t* keys, size_t count);

  // Whether the index describes an array of count keys (none was loaded
  // since the last Build).
  bool Covers(size_t count) const { return lineCount_ != 0 && count == count_; }

  // With Covers: the line of key's bucket. The line after it is readable.
  const KeyLine* LineOf(uint64_t key) const { return lines_.data() + BucketOf(key, lineCount_); }
  // With Covers: the keys of line's bucket (also when its count saturates).
  KeyRange RangeOfLine(const KeyLine* line) const;

  // Where in keys[0..count) the first key not below `key` lies. The whole
  // array when the index does not cover count keys.
  KeyRange RangeOf(uint64_t key, size_t count) const {
    if (!Covers(count)) return KeyRange{0, count};
    return RangeOfLine(LineOf(key));
  }

  size_t lineCount() const { return lineCount_; }
  size_t memoryBytes() const { return lines_.capacity() * sizeof(KeyLine); }

 private:
  // lineCount_ buckets, then one line with first = count_ and no keys.
  std::vector<KeyLine, HugePageAllocator<KeyLine>> lines_;
  size_t lineCount_ = 0;
  size_t count_ = 0;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_
