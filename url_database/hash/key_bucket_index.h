// A probe index over one or two sorted arrays of URL keys (the white and the
// black set, "sides" 0 and 1), built at commit: one cache line per bucket of
// about kKeysPerLine keys of both sides together, holding for each side the
// position of the bucket's first key and its key count, and a 16-bit
// fingerprint (the low bits) of each key, side 0's first. Bucket b of n
// holds the keys k with floor(k * n / 2^64) = b, so buckets follow key order
// and each side's part of a bucket is a run of that side's sorted array.
//
// URL keys are folded MD5 digests, spread evenly: a bucket's keys fit its
// line (kPrintsPerLine of them) but in about one bucket in a thousand. A
// lookup reads the key's line and reads a key only where its fingerprint
// matches, so a missing key (most probes of a URL) costs one line and no
// read of a key array, and one line answers for both sides: a URL's probes
// of the white and the black set read the same lines. A false match comes
// once in about 4,000 missing keys. Buckets too full for their line
// (crafted images) are searched by range (see key_find.h): answers stay
// exact. About 4.6 bytes a key (the keys take 8). Fewer than kMinKeys keys
// in all, or more than UINT32_MAX on a side, get no index: the arrays are
// then searched whole.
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

// One bucket: for each side, count[side] keys from position first[side];
// the fingerprints of side 0's keys, then of side 1's, when all fit.
struct alignas(64) KeyLine {
  static constexpr size_t kSides = 2;
  static constexpr size_t kPrintsPerLine = 27;
  // A count this large is the side's only up to the next line's first.
  static constexpr uint8_t kCountSaturated = UINT8_MAX;

  // Whether every key of the bucket has its fingerprint here.
  bool Fits() const { return size_t{count[0]} + count[1] <= kPrintsPerLine; }

  uint32_t first[kSides];
  uint8_t count[kSides];
  uint16_t prints[kPrintsPerLine];
};
static_assert(sizeof(KeyLine) == 64, "one bucket a cache line");

class KeyBucketIndex {
 public:
  static constexpr size_t kKeysPerLine = 14;
  static constexpr size_t kMinKeys = 256;

  // The buckets of an index over count keys in all; 0 for none.
  static size_t LinesFor(size_t count);

  static uint16_t PrintOf(uint64_t key) { return static_cast<uint16_t>(key); }
  // The bucket of key among lines buckets: floor(key * lines / 2^64).
  static size_t BucketOf(uint64_t key, size_t lines) {
    return static_cast<size_t>((static_cast<unsigned __int128>(key) * lines) >> 64);
  }
  // The smallest key of bucket b of lines (b <= lines; UINT64_MAX for
  // lines itself).
  static uint64_t LowestKeyOf(size_t b, size_t lines);

  // Rebuilds the index over the sorted keys0[0..count0) (side 0) and
  // keys1[0..count1) (side 1, may be empty). Memory exhaustion leaves no
  // index (searches then cover the whole arrays) instead of throwing: the
  // index only makes searches faster.
  void Build(const uint64_t* keys0, size_t count0, const uint64_t* keys1 = nullptr,
             size_t count1 = 0);

  // Whether the index describes side's array of count keys (none was loaded
  // since the last Build).
  bool Covers(int side, size_t count) const { return lineCount_ != 0 && count == count_[side]; }

  // With Covers: the line of key's bucket. The line after it is readable.
  const KeyLine* LineOf(uint64_t key) const { return lines_.data() + BucketOf(key, lineCount_); }
  // With Covers: side's keys of line's bucket (also when its count
  // saturates).
  KeyRange RangeOfLine(const KeyLine* line, int side) const;

  // Where in side's keys[0..count) the first key not below `key` lies. The
  // whole array when the index does not cover count keys.
  KeyRange RangeOf(int side, uint64_t key, size_t count) const {
    if (!Covers(side, count)) return KeyRange{0, count};
    return RangeOfLine(LineOf(key), side);
  }

  size_t lineCount() const { return lineCount_; }
  size_t memoryBytes() const { return lines_.capacity() * sizeof(KeyLine); }

 private:
  // lineCount_ buckets, then one line with first = count_ and no keys.
  std::vector<KeyLine, HugePageAllocator<KeyLine>> lines_;
  size_t lineCount_ = 0;
  size_t count_[KeyLine::kSides] = {0, 0};
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_
