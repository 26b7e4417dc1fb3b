// A keyword matcher made by a committed check factory.
//
// Match clears and refills the matcher's list and answers a pointer to it,
// valid until the next Match or destruction. One caller at a time per
// matcher; different matchers may run at once.

#ifndef RZK_URL_DATABASE_KEYWORD_MATCHER_H_
#define RZK_URL_DATABASE_KEYWORD_MATCHER_H_

#include <cstdint>
#include <vector>

#include "url_database/keyword_match.h"

namespace um {
namespace easy {

class KeywordMatcherI {
 public:
  virtual const std::vector<KeywordMatch>* Match(const uint8_t* text, uint32_t length) = 0;
  virtual ~KeywordMatcherI() = default;
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_KEYWORD_MATCHER_H_