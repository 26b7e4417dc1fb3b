/*
 * Lists the offsets of the space bytes in a text range, picking an AVX-512 or an SSE2 routine at
 * run time. Both reduce each whole 64-byte block to a 64-bit mask of its spaces, append that
 * block's offsets to the output, and leave the last n % 64 bytes to a plain byte loop that
 * continues the same list.
 */
#include "url_database/keyword/keyword_space_finder.h"

#include "url_database/url/md5_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace um::db {

namespace {

constexpr uint8_t kSpace = 0x20;

size_t FindTail(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  size_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] == kSpace) out[count++] = base + i;
  }
  return count;
}

#if defined(__x86_64__)

size_t FindSse2(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  const __m128i spaces = _mm_set1_epi8(static_cast<char>(kSpace));
  size_t count = 0;
  uint32_t i = 0;
  // Since i never passes n, n - i cannot wrap, whereas i + 64 could for n near 2^32.
  for (; n - i >= 64; i += 64) {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      mask |= static_cast<uint64_t>(
                  static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, spaces))))
              << (16 * k);
    }
    // Clearing the lowest set bit each round yields ascending offsets: mask 0b10100 gives 2, then
    // 4.
    for (; mask != 0; mask &= mask - 1) {
      out[count++] = base + i + static_cast<uint32_t>(__builtin_ctzll(mask));
    }
  }
  return count + FindTail(p + i, n - i, base + i, out + count);
}

// Enables these instructions per function, so such a function may run only after UseAvx512 has
// answered true.
#define RZK_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2")))

// at + the low 16 bytes of `bytes`, as 32-bit lanes. (The masked forms
// leave no lane undefined.)
RZK_AVX512_TARGET inline __m512i Widen(__m512i at, __m512i bytes) {
  const __m128i low = _mm512_maskz_extracti32x4_epi32(0xF, bytes, 0);
  return _mm512_add_epi32(at, _mm512_maskz_cvtepu8_epi32(0xFFFF, low));
}

RZK_AVX512_TARGET size_t FindAvx512(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  const __m512i spaces = _mm512_set1_epi8(static_cast<char>(kSpace));
  // The arguments run from the highest byte down, so byte j holds j.
  const __m512i offsets = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  size_t count = 0;
  uint32_t i = 0;
  for (; n - i >= 64; i += 64) {
    const uint64_t mask =
        _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(reinterpret_cast<const void*>(p + i)), spaces);
    // The offsets of the block's spaces, packed; stored 16 at a time, each
    // store written over by the next block beyond its own count.
    const __m512i packed = _mm512_maskz_compress_epi8(mask, offsets);
    const __m512i at = _mm512_set1_epi32(static_cast<int>(base + i));
    const size_t found = static_cast<size_t>(__builtin_popcountll(mask));
    // Stores 16 entries even when fewer were found. As count <= i and i + 64 <= n, even a fourth
    // store ends within n entries.
    _mm512_storeu_si512(reinterpret_cast<void*>(out + count), Widen(at, packed));
    if (found > 16) {
      // With found = 40, g = 1 and 2 store packed bytes 16-31 and 32-47, each group first shifted
      // down to the low 16 bytes that Widen reads.
      for (size_t g = 1; g * 16 < found; ++g) {
        _mm512_storeu_si512(
            reinterpret_cast<void*>(out + count + 16 * g),
            Widen(at, _mm512_maskz_compress_epi8(~uint64_t{0} << (16 * g), packed)));
      }
    }
    count += found;
  }
  return count + FindTail(p + i, n - i, base + i, out + count);
}

bool UseAvx512() {
  // Initialised on the first call, which the language makes safe between threads.
  static const bool use = MD5Lanes::Supported(MD5Lanes::Path::kAVX512) &&
                          __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
  return use;
}

#else

size_t FindSse2(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  return FindTail(p, n, base, out);
}
size_t FindAvx512(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  return FindTail(p, n, base, out);
}
bool UseAvx512() { return false; }

#endif

}  // namespace

size_t KeywordSpaceFinder::Find(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out) {
  return UseAvx512() ? FindAvx512(p, n, base, out) : FindSse2(p, n, base, out);
}

size_t KeywordSpaceFinder::FindPortable(const uint8_t* p, uint32_t n, uint32_t base,
                                        uint32_t* out) {
  // Bypasses the processor test, so the result can be compared with Find on an AVX-512 machine.
  return FindSse2(p, n, base, out);
}

bool KeywordSpaceFinder::Vectorised() { return UseAvx512(); }

}  // namespace um::db
