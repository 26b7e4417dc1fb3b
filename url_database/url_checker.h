// A URL checker made by a committed check factory.
//
// Check clears and refills the checker's match list and answers a pointer to
// the checker's result, valid until the next Check or destruction. One caller
// at a time per checker; different checkers may run at once.

#ifndef RZK_URL_DATABASE_URL_CHECKER_H_
#define RZK_URL_DATABASE_URL_CHECKER_H_

#include <string>

#include "url_database/ip_resolver.h"
#include "url_database/url_match.h"

namespace um {
namespace easy {

class URLCheckerI {
 public:
  // resolver may be null. Throws um::Error("url parse error") on a URL that
  // cannot be checked.
  virtual const CheckResult* Check(const std::string& url, IPResolverI* resolver) = 0;
  virtual ~URLCheckerI() = default;
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_URL_CHECKER_H_