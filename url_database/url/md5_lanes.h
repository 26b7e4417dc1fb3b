// MD5 of several short inputs at once: up to eight inputs are hashed side by
// side in the lanes of 256-bit vectors. With AVX-512 (F, VL, BW) a lane
// takes an input of up to kMaxWideBytes (four blocks) and the rounds use the
// processor's rotate and three-input logic instructions; with AVX2 alone a
// lane takes an input of up to kMaxBytes (one padded block). Longer inputs,
// a lone input and processors without AVX2 take MD5::Digest. The digests
// equal MD5::Digest's on every path.
//
// A URL check hashes up to twelve short slices of one canonical text; this
// hashes eight of them for the price of about two (a vector step waits
// about twice as long as a scalar one).
//
// Thread safety: no shared state beyond processor feature tests made once.

#ifndef RZK_URL_DATABASE_URL_MD5_LANES_H_
#define RZK_URL_DATABASE_URL_MD5_LANES_H_

#include <cstddef>
#include <cstdint>

#include "url_database/url/md5.h"

namespace um {

class MD5Lanes {
 public:
  static constexpr size_t kLanes = 8;
  static constexpr size_t kMaxBytes = 55;       // one block with its padding
  static constexpr size_t kMaxWideBytes = 247;  // four blocks with the padding

  // The ways of hashing a batch; Digest takes the fastest one supported.
  enum class Path { kPlain, kAVX2, kAVX512 };

  // digests[i] := MD5 state of [begins[i], begins[i] + sizes[i]) for i < n;
  // n at most kLanes (more are ignored), any sizes.
  static void Digest(const uint8_t* const* begins, const size_t* sizes, size_t n,
                     MD5::State* digests);

  // The same on the given path, which must be Supported (tests compare the
  // paths).
  static void DigestOn(Path path, const uint8_t* const* begins, const size_t* sizes, size_t n,
                       MD5::State* digests);

  static bool Supported(Path path);

  // Whether a vector path is used on this processor, and its name ("avx512",
  // "avx2" or "plain").
  static bool Vectorised();
  static const char* PathName();
};

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_MD5_LANES_H_
