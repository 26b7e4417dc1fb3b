// One keyword hit: a (category, weight) pair of the keyword's set, the
// matched part of the input and its byte offset.

#ifndef RZK_URL_DATABASE_KEYWORD_MATCH_H_
#define RZK_URL_DATABASE_KEYWORD_MATCH_H_

#include <cstdint>
#include <string>

namespace um {
namespace easy {

struct KeywordMatch {
  uint32_t category = 0;
  uint32_t weight = 0;
  // The matched text, with '*' added at an end where the keyword is not
  // bound to a word boundary.
  std::string text;
  uint32_t offset = 0;  // byte offset of the match in the input
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_KEYWORD_MATCH_H_