/*
 * Clears every table bit and raises the flag that empty() reads inverted.
 */
#include "url_database/keyword/keyword_word_sieve.h"

namespace um::db {

void KeywordWordSieve::Reset() {
  std::memset(words_, 0, sizeof(words_));
  std::memset(pairs_, 0, sizeof(pairs_));
  used_ = true;
}

}  // namespace um::db
