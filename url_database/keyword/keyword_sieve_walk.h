// The walk of the word path over a text for a keyword set small enough for a
// KeywordWordSieve: it lists the text's spaces a chunk at a time
// (keyword_space_finder.h) and tests its pieces against the sieve, with
// AVX-512 eight pieces at a time (their first and last bytes picked out of
// the text by byte permutes, their hashes and the sieve's tables in vector
// registers), otherwise one at a time. Both paths pass the same pieces.
//
// Thread safety: no shared state beyond the processor test made once.
// Throws only what `check` throws.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_SIEVE_WALK_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_SIEVE_WALK_H_

#include <cstdint>

#include "url_database/keyword/keyword_word_sieve.h"

namespace um::db {

class KeywordSieveWalk {
 public:
  // Called with the start of the piece before (0 for the first piece), the
  // piece's start and its end (a space's offset, or the text's length).
  using Check = void (*)(void* context, uint32_t previous, uint32_t start, uint32_t end);

  // Calls check for every piece [start, end) of the text, in order, whose
  // hash or whose pair hash with the piece before (0 before the first
  // piece) the sieve may hold. Reads only [text, text + length).
  static void Walk(const uint8_t* text, uint32_t length, const KeywordWordSieve& sieve, Check check,
                   void* context);

  // The same one piece at a time, for tests comparing the two.
  static void WalkPortable(const uint8_t* text, uint32_t length, const KeywordWordSieve& sieve,
                           Check check, void* context);

  // Whether Walk takes the vector path on this processor.
  static bool Vectorised();
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_SIEVE_WALK_H_
