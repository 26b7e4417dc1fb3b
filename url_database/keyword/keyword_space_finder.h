// Finds the spaces of a text range and lists their positions: the piece
// ends that the matcher's word path walks. With AVX-512 (F, BW, VBMI2) 64 bytes are
// compared at once and their positions written 16 at a time; otherwise SSE2
// masks are walked bit by bit. Both give the same list.
//
// Thread safety: no shared state beyond the processor test made once.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_SPACE_FINDER_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_SPACE_FINDER_H_

#include <cstddef>
#include <cstdint>

namespace um::db {

class KeywordSpaceFinder {
 public:
  // Room that Find may write beyond the positions it returns.
  static constexpr size_t kSlack = 16;

  // Writes base + i for every i < n with p[i] == ' ', in order, to out (which
  // must hold n + kSlack entries) and returns their count. Reads only
  // [p, p + n). base + n must not exceed 2^32.
  static size_t Find(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out);

  // The same on the portable path, for tests comparing the two.
  static size_t FindPortable(const uint8_t* p, uint32_t n, uint32_t base, uint32_t* out);

  // Whether Find takes the AVX-512 path on this processor (which then also
  // has BMI2, for callers that pick their own code by the same test).
  static bool Vectorised();
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_SPACE_FINDER_H_
