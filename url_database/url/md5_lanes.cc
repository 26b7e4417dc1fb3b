#include "url_database/url/md5_lanes.h"

#include <cstring>

namespace um {
namespace {

#if defined(__x86_64__)

typedef uint32_t Lanes __attribute__((vector_size(32)));

#define LANES_TARGET __attribute__((target("avx2")))

#define ROTL(x, s) (((x) << (s)) | ((x) >> (32 - (s))))
#define LF(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define LG(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define LH(x, y, z) ((x) ^ (y) ^ (z))
#define LI(x, y, z) ((y) ^ ((x) | ~(z)))
#define LSTEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);        \
  a = ROTL(a, s) + b;

// One padded block per lane, its 16 message words transposed so that word j
// of every lane forms one vector.
LANES_TARGET void DigestLanes(const uint8_t* const* begins, const size_t* sizes, size_t n,
                              MD5::State* digests) {
  alignas(32) uint32_t words[16][8];
  alignas(32) uint8_t block[64];
  for (size_t lane = 0; lane < 8; ++lane) {
    const size_t size = lane < n ? sizes[lane] : 0;
    std::memset(block, 0, sizeof block);
    if (size != 0) std::memcpy(block, begins[lane], size);
    block[size] = 0x80;
    const uint64_t bits = static_cast<uint64_t>(size) << 3;
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
    for (int j = 0; j < 16; ++j) std::memcpy(&words[j][lane], block + 4 * j, 4);
  }
  Lanes x[16];
  for (int j = 0; j < 16; ++j) std::memcpy(&x[j], words[j], sizeof(Lanes));

  const Lanes a0 = {0x67452301u, 0x67452301u, 0x67452301u, 0x67452301u,
                    0x67452301u, 0x67452301u, 0x67452301u, 0x67452301u};
  const Lanes b0 = {0xefcdab89u, 0xefcdab89u, 0xefcdab89u, 0xefcdab89u,
                    0xefcdab89u, 0xefcdab89u, 0xefcdab89u, 0xefcdab89u};
  const Lanes c0 = {0x98badcfeu, 0x98badcfeu, 0x98badcfeu, 0x98badcfeu,
                    0x98badcfeu, 0x98badcfeu, 0x98badcfeu, 0x98badcfeu};
  const Lanes d0 = {0x10325476u, 0x10325476u, 0x10325476u, 0x10325476u,
                    0x10325476u, 0x10325476u, 0x10325476u, 0x10325476u};
  Lanes a = a0, b = b0, c = c0, d = d0;

  LSTEP(LF, a, b, c, d, x[0], 0xd76aa478u, 7)
  LSTEP(LF, d, a, b, c, x[1], 0xe8c7b756u, 12)
  LSTEP(LF, c, d, a, b, x[2], 0x242070dbu, 17)
  LSTEP(LF, b, c, d, a, x[3], 0xc1bdceeeu, 22)
  LSTEP(LF, a, b, c, d, x[4], 0xf57c0fafu, 7)
  LSTEP(LF, d, a, b, c, x[5], 0x4787c62au, 12)
  LSTEP(LF, c, d, a, b, x[6], 0xa8304613u, 17)
  LSTEP(LF, b, c, d, a, x[7], 0xfd469501u, 22)
  LSTEP(LF, a, b, c, d, x[8], 0x698098d8u, 7)
  LSTEP(LF, d, a, b, c, x[9], 0x8b44f7afu, 12)
  LSTEP(LF, c, d, a, b, x[10], 0xffff5bb1u, 17)
  LSTEP(LF, b, c, d, a, x[11], 0x895cd7beu, 22)
  LSTEP(LF, a, b, c, d, x[12], 0x6b901122u, 7)
  LSTEP(LF, d, a, b, c, x[13], 0xfd987193u, 12)
  LSTEP(LF, c, d, a, b, x[14], 0xa679438eu, 17)
  LSTEP(LF, b, c, d, a, x[15], 0x49b40821u, 22)

  LSTEP(LG, a, b, c, d, x[1], 0xf61e2562u, 5)
  LSTEP(LG, d, a, b, c, x[6], 0xc040b340u, 9)
  LSTEP(LG, c, d, a, b, x[11], 0x265e5a51u, 14)
  LSTEP(LG, b, c, d, a, x[0], 0xe9b6c7aau, 20)
  LSTEP(LG, a, b, c, d, x[5], 0xd62f105du, 5)
  LSTEP(LG, d, a, b, c, x[10], 0x02441453u, 9)
  LSTEP(LG, c, d, a, b, x[15], 0xd8a1e681u, 14)
  LSTEP(LG, b, c, d, a, x[4], 0xe7d3fbc8u, 20)
  LSTEP(LG, a, b, c, d, x[9], 0x21e1cde6u, 5)
  LSTEP(LG, d, a, b, c, x[14], 0xc33707d6u, 9)
  LSTEP(LG, c, d, a, b, x[3], 0xf4d50d87u, 14)
  LSTEP(LG, b, c, d, a, x[8], 0x455a14edu, 20)
  LSTEP(LG, a, b, c, d, x[13], 0xa9e3e905u, 5)
  LSTEP(LG, d, a, b, c, x[2], 0xfcefa3f8u, 9)
  LSTEP(LG, c, d, a, b, x[7], 0x676f02d9u, 14)
  LSTEP(LG, b, c, d, a, x[12], 0x8d2a4c8au, 20)

  LSTEP(LH, a, b, c, d, x[5], 0xfffa3942u, 4)
  LSTEP(LH, d, a, b, c, x[8], 0x8771f681u, 11)
  LSTEP(LH, c, d, a, b, x[11], 0x6d9d6122u, 16)
  LSTEP(LH, b, c, d, a, x[14], 0xfde5380cu, 23)
  LSTEP(LH, a, b, c, d, x[1], 0xa4beea44u, 4)
  LSTEP(LH, d, a, b, c, x[4], 0x4bdecfa9u, 11)
  LSTEP(LH, c, d, a, b, x[7], 0xf6bb4b60u, 16)
  LSTEP(LH, b, c, d, a, x[10], 0xbebfbc70u, 23)
  LSTEP(LH, a, b, c, d, x[13], 0x289b7ec6u, 4)
  LSTEP(LH, d, a, b, c, x[0], 0xeaa127fau, 11)
  LSTEP(LH, c, d, a, b, x[3], 0xd4ef3085u, 16)
  LSTEP(LH, b, c, d, a, x[6], 0x04881d05u, 23)
  LSTEP(LH, a, b, c, d, x[9], 0xd9d4d039u, 4)
  LSTEP(LH, d, a, b, c, x[12], 0xe6db99e5u, 11)
  LSTEP(LH, c, d, a, b, x[15], 0x1fa27cf8u, 16)
  LSTEP(LH, b, c, d, a, x[2], 0xc4ac5665u, 23)

  LSTEP(LI, a, b, c, d, x[0], 0xf4292244u, 6)
  LSTEP(LI, d, a, b, c, x[7], 0x432aff97u, 10)
  LSTEP(LI, c, d, a, b, x[14], 0xab9423a7u, 15)
  LSTEP(LI, b, c, d, a, x[5], 0xfc93a039u, 21)
  LSTEP(LI, a, b, c, d, x[12], 0x655b59c3u, 6)
  LSTEP(LI, d, a, b, c, x[3], 0x8f0ccc92u, 10)
  LSTEP(LI, c, d, a, b, x[10], 0xffeff47du, 15)
  LSTEP(LI, b, c, d, a, x[1], 0x85845dd1u, 21)
  LSTEP(LI, a, b, c, d, x[8], 0x6fa87e4fu, 6)
  LSTEP(LI, d, a, b, c, x[15], 0xfe2ce6e0u, 10)
  LSTEP(LI, c, d, a, b, x[6], 0xa3014314u, 15)
  LSTEP(LI, b, c, d, a, x[13], 0x4e0811a1u, 21)
  LSTEP(LI, a, b, c, d, x[4], 0xf7537e82u, 6)
  LSTEP(LI, d, a, b, c, x[11], 0xbd3af235u, 10)
  LSTEP(LI, c, d, a, b, x[2], 0x2ad7d2bbu, 15)
  LSTEP(LI, b, c, d, a, x[9], 0xeb86d391u, 21)

  a += a0;
  b += b0;
  c += c0;
  d += d0;
  for (size_t lane = 0; lane < n; ++lane) {
    digests[lane][0] = a[lane];
    digests[lane][1] = b[lane];
    digests[lane][2] = c[lane];
    digests[lane][3] = d[lane];
  }
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#else

bool HasAVX2() { return false; }
void DigestLanes(const uint8_t* const*, const size_t*, size_t, MD5::State*) {}

#endif

}  // namespace

bool MD5Lanes::Vectorised() { return HasAVX2(); }

void MD5Lanes::Digest(const uint8_t* const* begins, const size_t* sizes, size_t n,
                      MD5::State* digests) {
  if (n > kLanes) n = kLanes;
  // Short inputs share the vector lanes; a longer one (which the contract
  // excludes) and a lone input are hashed the plain way.
  const uint8_t* laneBegins[kLanes];
  size_t laneSizes[kLanes];
  size_t laneOf[kLanes];
  size_t lanes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (sizes[i] <= kMaxBytes) {
      laneBegins[lanes] = begins[i];
      laneSizes[lanes] = sizes[i];
      laneOf[lanes++] = i;
    } else {
      MD5::Digest(digests[i], begins[i], begins[i] + sizes[i]);
    }
  }
  if (lanes >= 2 && HasAVX2()) {
    MD5::State laneDigests[kLanes];
    DigestLanes(laneBegins, laneSizes, lanes, laneDigests);
    for (size_t k = 0; k < lanes; ++k)
      std::memcpy(digests[laneOf[k]], laneDigests[k], sizeof(MD5::State));
    return;
  }
  for (size_t k = 0; k < lanes; ++k) {
    MD5::Digest(digests[laneOf[k]], laneBegins[k], laneBegins[k] + laneSizes[k]);
  }
}

}  // namespace um
