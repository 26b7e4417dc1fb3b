#include "url_database/keyword/keyword_word_gate.h"

namespace um::db {

void KeywordWordGate::Reset(size_t keys) {
  // About 256 slots a key: 4 KiB .. 32 KiB of bits, or up to kByteKeys keys
  // 32 KiB of bytes; past kL1Keys about 40 slots a key, up to 512 KiB of bits (half a
  // core's L2 cache: a probe there costs less than the full check it saves).
  constexpr unsigned kMinBits = 15, kL1Bits = 18, kMaxBits = 22;
  constexpr size_t kByteKeys = 128, kL1Keys = size_t{1} << 15;
  unsigned bits = kMinBits;
  while (bits < kL1Bits && (size_t{1} << bits) < keys * 256) ++bits;
  if (keys > kL1Keys) {
    while (bits < kMaxBits && (size_t{1} << bits) < keys * 40) ++bits;
  }
  bits_.clear();
  bytes_.clear();
  if (keys <= kByteKeys) {
    bytes_.assign(size_t{1} << kMinBits, 0);
    bits = kMinBits;
  } else {
    bits_.assign(size_t{1} << (bits - 6), 0);
  }
  shift_ = 64 - bits;
}

}  // namespace um::db
