// Boundary bits of a keyword pattern. A keyword marked with a leading '*' may
// start inside a word, one marked with a trailing '*' may end inside a word;
// the bits below record which ends are bound to a word boundary instead. The
// value 0..3 of both bits is the pattern's variant.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_BOUNDS_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_BOUNDS_H_

#include <cstdint>

namespace um::db {

struct KeywordBounds {
  static constexpr uint32_t StartBound = 1;  // no leading '*': begins at a word boundary
  static constexpr uint32_t EndBound = 2;    // no trailing '*': ends at a word boundary
  static constexpr uint32_t Mask = 3;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_BOUNDS_H_