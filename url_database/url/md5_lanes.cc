#include "url_database/url/md5_lanes.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "url_database/url/md5_rounds.h"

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

  RZK_MD5_ROUNDS(LSTEP, LF, LG, LH, LI, a, b, c, d, x)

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

// The AVX-512 path: the same rounds on eight lanes, each F/G/H/I one
// three-input logic instruction and each rotation one instruction, and up to
// four blocks per lane (a lane whose input has fewer blocks keeps its state
// through the others).
#define WIDE_TARGET __attribute__((target("avx512f,avx512vl,avx512bw")))

// imm8 tables of vpternlogd for F, G, H and I of (x, y, z).
#define WIDE_F 0xCA
#define WIDE_G 0xE4
#define WIDE_H 0x96
#define WIDE_I 0x39
// a + x + t does not wait for b: the barrier keeps the compiler from
// reassociating it into the chain after the logic function.
#define WSTEP(f, a, b, c, d, x, t, s)                                                 \
  {                                                                                   \
    __m256i early = _mm256_add_epi32(a, _mm256_add_epi32(x, _mm256_set1_epi32(        \
                                                               static_cast<int>(t)))); \
    __asm__("" : "+v"(early));                                                        \
    a = _mm256_add_epi32(early, _mm256_ternarylogic_epi32(b, c, d, f));               \
    a = _mm256_add_epi32(_mm256_rol_epi32(a, s), b);                                  \
  }

// Index of the last (padded) block of an input of `size` bytes.
inline size_t LastBlock(size_t size) { return (size + 8) / 64; }

// Block `block` of the padded input [begin, begin + size) of one lane.
WIDE_TARGET inline __m512i WideBlock(const uint8_t* begin, size_t size, size_t block) {
  const size_t offset = 64 * block;
  __m512i v = _mm512_setzero_si512();
  if (size > offset) {
    const size_t take = size - offset >= 64 ? 64 : size - offset;
    const __mmask64 mask = take == 64 ? ~__mmask64{0} : (__mmask64{1} << take) - 1;
    v = _mm512_maskz_loadu_epi8(mask, begin + offset);
  }
  if (size >= offset && size - offset < 64) {
    v = _mm512_mask_mov_epi8(v, __mmask64{1} << (size - offset), _mm512_set1_epi8(char(0x80)));
  }
  if (LastBlock(size) == block) {
    v = _mm512_mask_mov_epi64(v, 0x80, _mm512_set1_epi64(static_cast<long long>(size << 3)));
  }
  return v;
}

// x[j] := word j of every lane's block, from rows[lane] = that lane's block.
WIDE_TARGET inline void Transpose(const __m512i rows[8], __m256i x[16]) {
  const __m512i pairLo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i pairHi =
      _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const __m512i quadLo = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
  const __m512i quadHi = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
  const __m512i octLo = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i octHi = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  // Word w of lanes 2p, 2p+1 side by side: lo for words 0-7, hi for 8-15.
  __m512i lo[4], hi[4];
  for (int p = 0; p < 4; ++p) {
    lo[p] = _mm512_permutex2var_epi32(rows[2 * p], pairLo, rows[2 * p + 1]);
    hi[p] = _mm512_permutex2var_epi32(rows[2 * p], pairHi, rows[2 * p + 1]);
  }
  // Each 128-bit part k: word (4q + k) of four lanes, lanes 0-3 in [0], 4-7
  // in [1]; q = 0..3 over words 0-3, 4-7, 8-11, 12-15.
  __m512i quad[4][2];
  for (int half = 0; half < 2; ++half) {
    quad[0][half] = _mm512_permutex2var_epi64(lo[2 * half], quadLo, lo[2 * half + 1]);
    quad[1][half] = _mm512_permutex2var_epi64(lo[2 * half], quadHi, lo[2 * half + 1]);
    quad[2][half] = _mm512_permutex2var_epi64(hi[2 * half], quadLo, hi[2 * half + 1]);
    quad[3][half] = _mm512_permutex2var_epi64(hi[2 * half], quadHi, hi[2 * half + 1]);
  }
  for (int q = 0; q < 4; ++q) {
    const __m512i first = _mm512_permutex2var_epi64(quad[q][0], octLo, quad[q][1]);
    const __m512i second = _mm512_permutex2var_epi64(quad[q][0], octHi, quad[q][1]);
    x[4 * q] = _mm512_maskz_extracti64x4_epi64(0xF, first, 0);
    x[4 * q + 1] = _mm512_maskz_extracti64x4_epi64(0xF, first, 1);
    x[4 * q + 2] = _mm512_maskz_extracti64x4_epi64(0xF, second, 0);
    x[4 * q + 3] = _mm512_maskz_extracti64x4_epi64(0xF, second, 1);
  }
}

WIDE_TARGET void DigestLanesWide(const uint8_t* const* begins, const size_t* sizes, size_t n,
                                 MD5::State* digests) {
  size_t blocks = 0;
  for (size_t lane = 0; lane < n; ++lane) {
    const size_t last = LastBlock(sizes[lane]);
    if (last + 1 > blocks) blocks = last + 1;
  }
  __m256i sa = _mm256_set1_epi32(0x67452301);
  __m256i sb = _mm256_set1_epi32(static_cast<int>(0xefcdab89u));
  __m256i sc = _mm256_set1_epi32(static_cast<int>(0x98badcfeu));
  __m256i sd = _mm256_set1_epi32(0x10325476);
  for (size_t block = 0; block < blocks; ++block) {
    __m512i rows[8];
    __mmask8 active = 0;
    for (size_t lane = 0; lane < 8; ++lane) {
      if (lane < n && block <= LastBlock(sizes[lane])) {
        rows[lane] = WideBlock(begins[lane], sizes[lane], block);
        active = static_cast<__mmask8>(active | (1u << lane));
      } else {
        rows[lane] = _mm512_setzero_si512();
      }
    }
    __m256i x[16];
    Transpose(rows, x);
    __m256i a = sa, b = sb, c = sc, d = sd;

    RZK_MD5_ROUNDS(WSTEP, WIDE_F, WIDE_G, WIDE_H, WIDE_I, a, b, c, d, x)

    // Lanes whose input ended before this block keep their state.
    sa = _mm256_mask_add_epi32(sa, active, sa, a);
    sb = _mm256_mask_add_epi32(sb, active, sb, b);
    sc = _mm256_mask_add_epi32(sc, active, sc, c);
    sd = _mm256_mask_add_epi32(sd, active, sd, d);
  }
  alignas(32) uint32_t words[4][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[0]), sa);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[1]), sb);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[2]), sc);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[3]), sd);
  for (size_t lane = 0; lane < n; ++lane) {
    for (int w = 0; w < 4; ++w) digests[lane][w] = words[w][lane];
  }
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAVX512() {
  static const bool has = __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  return has;
}

#else

bool HasAVX2() { return false; }
bool HasAVX512() { return false; }
void DigestLanes(const uint8_t* const*, const size_t*, size_t, MD5::State*) {}
void DigestLanesWide(const uint8_t* const*, const size_t*, size_t, MD5::State*) {}

#endif

}  // namespace

bool MD5Lanes::Supported(Path path) {
  switch (path) {
    case Path::kPlain:
      return true;
    case Path::kAVX2:
      return HasAVX2();
    case Path::kAVX512:
      return HasAVX512();
  }
  return false;
}

bool MD5Lanes::Vectorised() { return HasAVX2() || HasAVX512(); }

const char* MD5Lanes::PathName() {
  return HasAVX512() ? "avx512" : HasAVX2() ? "avx2" : "plain";
}

void MD5Lanes::Digest(const uint8_t* const* begins, const size_t* sizes, size_t n,
                      MD5::State* digests) {
  DigestOn(HasAVX512() ? Path::kAVX512 : HasAVX2() ? Path::kAVX2 : Path::kPlain, begins, sizes, n,
           digests);
}

void MD5Lanes::DigestOn(Path path, const uint8_t* const* begins, const size_t* sizes, size_t n,
                        MD5::State* digests) {
  if (n > kLanes) n = kLanes;
  // Inputs that fit a lane share the vectors; longer ones and a lone input
  // are hashed the plain way.
  const size_t laneLimit =
      path == Path::kAVX512 ? kMaxWideBytes : path == Path::kAVX2 ? kMaxBytes : 0;
  const uint8_t* laneBegins[kLanes];
  size_t laneSizes[kLanes];
  size_t laneOf[kLanes];
  size_t lanes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (path != Path::kPlain && sizes[i] <= laneLimit) {
      laneBegins[lanes] = begins[i];
      laneSizes[lanes] = sizes[i];
      laneOf[lanes++] = i;
    } else {
      MD5::Digest(digests[i], begins[i], begins[i] + sizes[i]);
    }
  }
  if (lanes >= 2) {
    MD5::State laneDigests[kLanes];
    if (path == Path::kAVX512) {
      DigestLanesWide(laneBegins, laneSizes, lanes, laneDigests);
    } else {
      DigestLanes(laneBegins, laneSizes, lanes, laneDigests);
    }
    for (size_t k = 0; k < lanes; ++k)
      std::memcpy(digests[laneOf[k]], laneDigests[k], sizeof(MD5::State));
    return;
  }
  for (size_t k = 0; k < lanes; ++k) {
    MD5::Digest(digests[laneOf[k]], laneBegins[k], laneBegins[k] + laneSizes[k]);
  }
}

}  // namespace um
