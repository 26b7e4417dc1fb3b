// A probe index over a sorted array of URL keys, built at commit:
//  - a bucket table: for each value of the top `bits` bits of a key, the
//    position of the first key with that prefix or a larger one;
//  - one fingerprint byte per key, in key order: the 8 bits after its
//    prefix.
// URL keys are folded MD5 digests, spread evenly, so the table is sized for
// 4 to 8 keys a bucket (bits = bit_width(count) - 3): a bucket's
// fingerprints are a few bytes of one line, and a key is read only where its
// fingerprint matches. Most probes of a URL miss; such a probe is answered
// from the table and the fingerprints (together under 2 bytes a key, so they
// stay in the outer caches while the keys, 8 bytes each, are read cold)
// without reading a key, one in about 40 misses reads one key. Arrays below
// kMinKeys keys or above UINT32_MAX keys get no index and are searched whole.
// Unevenly spread keys only make some buckets larger (searched by range, see
// key_find.h): answers stay exact.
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

class KeyBucketIndex {
 public:
  static constexpr int kMaxBits = 29;
  static constexpr size_t kMinKeys = 256;
  // Fingerprints readable past the last one, so that a bucket's are read in
  // whole 16-byte loads.
  static constexpr size_t kPrintPadding = 64;

  // The prefix bits of the table for count keys; 0 for none.
  static int BitsFor(size_t count);

  // Rebuilds the index over the sorted keys[0..count). Memory exhaustion
  // leaves no index (searches then cover the whole array) instead of
  // throwing: the index only makes searches faster.
  void Build(const uint64_t* keys, size_t count);

  // Whether the index describes an array of count keys (none was loaded
  // since the last Build).
  bool Covers(size_t count) const { return bits_ != 0 && count == count_; }

  // Where in keys[0..count) the first key not below `key` lies. The whole
  // array when the index does not cover count keys.
  KeyRange RangeOf(uint64_t key, size_t count) const {
    if (!Covers(count)) return KeyRange{0, count};
    const size_t bucket = BucketOf(key);
    const uint64_t low = static_cast<uint64_t>(bucket) << (64 - bits_);
    return KeyRange{starts_[bucket], starts_[bucket + 1], low, low | (UINT64_MAX >> bits_)};
  }

  // With Covers: the bucket of key, its first table entry (the next one is
  // its end) and its fingerprint.
  size_t BucketOf(uint64_t key) const { return static_cast<size_t>(key >> (64 - bits_)); }
  const uint32_t* StartOf(size_t bucket) const { return starts_.data() + bucket; }
  uint8_t PrintOf(uint64_t key) const { return static_cast<uint8_t>((key << bits_) >> 56); }
  // The fingerprints of keys [position, count) and kPrintPadding bytes more.
  const uint8_t* PrintsAt(size_t position) const { return prints_.data() + position; }

  int bits() const { return bits_; }
  size_t memoryBytes() const {
    return starts_.capacity() * sizeof(uint32_t) + prints_.capacity() * sizeof(uint8_t);
  }

 private:
  // 2^bits_ + 1 entries, the last is count_.
  std::vector<uint32_t, HugePageAllocator<uint32_t>> starts_;
  // count_ + kPrintPadding entries.
  std::vector<uint8_t, HugePageAllocator<uint8_t>> prints_;
  int bits_ = 0;
  size_t count_ = 0;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_
