// The answer of a URL check: a verdict and, for a black verdict, one match
// per (category, weight) pair of every hit.
//
// Plain values owned by the checker that fills them; valid until that
// checker's next Check or its destruction.

#ifndef RZK_URL_DATABASE_URL_MATCH_H_
#define RZK_URL_DATABASE_URL_MATCH_H_

#include <cstdint>
#include <string>
#include <vector>

namespace um {
namespace easy {

enum CheckVerdict : uint32_t {
  NotFound = 0,
  White = 1,  // allow-listed by a white URL hash or a white mask
  Black = 2,  // matched black URL hashes or black masks; matches listed
};

struct URLMatch {
  uint32_t category = 0;
  uint32_t weight = 0;
  std::string text;  // the mask text or the URL part that matched
};

struct CheckResult {
  uint32_t verdict = NotFound;
  // The checker's own match list; empty unless the verdict is Black.
  const std::vector<URLMatch>* matches = nullptr;
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_URL_MATCH_H_