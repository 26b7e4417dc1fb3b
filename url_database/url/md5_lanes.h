// MD5 of several short inputs at once: up to eight inputs of at most 55
// bytes each (one padded block) are hashed side by side in the lanes of
// 256-bit vectors when the processor has AVX2, one after the other with
// MD5::Digest otherwise. The digests equal MD5::Digest's.
//
// A URL check hashes up to twelve short slices of one canonical text; this
// hashes most of them for the price of about two.
//
// Thread safety: no shared state beyond a processor feature test made once.

#ifndef RZK_URL_DATABASE_URL_MD5_LANES_H_
#define RZK_URL_DATABASE_URL_MD5_LANES_H_

#include <cstddef>
#include <cstdint>

#include "url_database/url/md5.h"

namespace um {

class MD5Lanes {
 public:
  static constexpr size_t kLanes = 8;
  static constexpr size_t kMaxBytes = 55;  // one block with its padding

  // digests[i] := MD5 state of [begins[i], begins[i] + sizes[i]) for i < n;
  // n at most kLanes, every size at most kMaxBytes.
  static void Digest(const uint8_t* const* begins, const size_t* sizes, size_t n,
                     MD5::State* digests);

  // Whether the vector path is used on this processor.
  static bool Vectorised();
};

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_MD5_LANES_H_