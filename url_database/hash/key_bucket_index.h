// A bucket index over a sorted array of URL keys: for each value of the top
// `bits` bits of a key, the position of the first key with that prefix or a
// larger one. A search then starts from the keys of one bucket instead of
// the whole array, and knows the range of values those keys take.
//
// URL keys are folded MD5 digests, spread evenly, so the index is sized to
// hold 64 to 128 keys per bucket: bits = bit_width(count) - 7, at most
// kMaxBits. Its table has 2^bits + 1 u32 entries, at most count / 16 + 4
// bytes, that is at most 1/128 of the keys' own 8 bytes each (64 KB for a
// million keys): small enough to stay in cache while the keys are read
// cold, so that a search waits on one read of the keys, not on the table
// first. Arrays below kMinKeys keys (2 KB) or above UINT32_MAX keys get no
// table and are searched whole. Unevenly spread keys only make some buckets
// larger: answers stay exact.
//
// Thread safety: built once on one thread, then only read by any number.

#ifndef RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_
#define RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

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
  static constexpr int kMaxBits = 22;
  static constexpr size_t kMinKeys = 256;

  // The prefix bits of the table for count keys; 0 for none.
  static int BitsFor(size_t count);

  // Rebuilds the table over the sorted keys[0..count). Memory exhaustion
  // leaves no table (searches then cover the whole array) instead of
  // throwing: the index only makes searches faster.
  void Build(const uint64_t* keys, size_t count);

  // Where in keys[0..count) the first key not below `key` lies. The whole
  // array when there is no table or it was built for another count (keys
  // loaded since the last Build).
  KeyRange RangeOf(uint64_t key, size_t count) const {
    if (bits_ == 0 || count != count_) return KeyRange{0, count};
    const int shift = 64 - bits_;
    const size_t bucket = static_cast<size_t>(key >> shift);
    const uint64_t low = static_cast<uint64_t>(bucket) << shift;
    return KeyRange{starts_[bucket], starts_[bucket + 1], low, low | (UINT64_MAX >> bits_)};
  }

  int bits() const { return bits_; }
  size_t memoryBytes() const { return starts_.capacity() * sizeof(uint32_t); }

 private:
  std::vector<uint32_t> starts_;  // 2^bits_ + 1 entries, the last is count_
  int bits_ = 0;
  size_t count_ = 0;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_KEY_BUCKET_INDEX_H_