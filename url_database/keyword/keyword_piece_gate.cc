#include "url_database/keyword/keyword_piece_gate.h"

namespace um::db {

void KeywordPieceGate::Reset(size_t keys) {
  // About 256 slots a key: 4 KiB .. 32 KiB of bits, or up to kByteKeys keys
  // 32 KiB of bytes.
  constexpr unsigned kMinBits = 15, kMaxBits = 18;
  constexpr size_t kByteKeys = 128;
  unsigned bits = kMinBits;
  while (bits < kMaxBits && (size_t{1} << bits) < keys * 256) ++bits;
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
