#include "url_database/hash/key_bucket_index.h"

#include <bit>
#include <new>
#include <utility>

namespace um {
namespace db {

int KeyBucketIndex::BitsFor(size_t count) {
  if (count < kMinKeys || count > UINT32_MAX) return 0;
  const int bits = static_cast<int>(std::bit_width(count)) - 3;
  return bits < kMaxBits ? bits : kMaxBits;
}

void KeyBucketIndex::Build(const uint64_t* keys, size_t count) {
  starts_.clear();
  starts_.shrink_to_fit();
  prints_.clear();
  prints_.shrink_to_fit();
  bits_ = 0;
  count_ = 0;
  const int bits = BitsFor(count);
  if (bits == 0) return;
  const size_t buckets = size_t{1} << bits;
  decltype(starts_) starts;
  decltype(prints_) prints;
  try {
    starts.resize(buckets + 1);
    prints.resize(count + kPrintPadding);
  } catch (const std::bad_alloc&) {
    return;
  }
  // starts[b] = the first position whose key's prefix is b or more.
  const int shift = 64 - bits;
  size_t bucket = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t prefix = static_cast<size_t>(keys[i] >> shift);
    while (bucket <= prefix) starts[bucket++] = static_cast<uint32_t>(i);
    prints[i] = static_cast<uint8_t>((keys[i] << bits) >> 56);
  }
  while (bucket <= buckets) starts[bucket++] = static_cast<uint32_t>(count);
  starts_ = std::move(starts);
  prints_ = std::move(prints);
  bits_ = bits;
  count_ = count;
}

}  // namespace db
}  // namespace um
