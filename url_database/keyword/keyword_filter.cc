/*
 * Sizes and zeroes the filter: 1000 keys ask for 20000 bits, giving 512 words and a shift of 55.
 */
#include "url_database/keyword/keyword_filter.h"

namespace um::db {

void KeywordFilter::Reset(size_t keys) {
  constexpr unsigned kMinBits = 6, kMaxBits = 16;  // 512 B .. 512 KiB
  unsigned bits = kMinBits;
  while (bits < kMaxBits && (size_t{1} << bits) * 64 < keys * 20) ++bits;
  words_.assign(size_t{1} << bits, 0);
  shift_ = 64 - bits;
}

}  // namespace um::db
