// The DarEde URL checker: the query is cut off the canonical text, and the
// black phase reports the hits of the URL and of all its resolved names.
// See basic_url_checker.h for the check and its contracts.

#ifndef RZK_URL_DATABASE_CHECK_DAR_EDE_URL_CHECKER_H_
#define RZK_URL_DATABASE_CHECK_DAR_EDE_URL_CHECKER_H_

#include "url_database/check/basic_url_checker.h"

namespace anon {
namespace easy {

template <class Masks>
class DarEdeUrlChecker : public BasicUrlChecker<Masks, true> {
 public:
  explicit DarEdeUrlChecker(const um::db::Database& database)
      : BasicUrlChecker<Masks, true>(database) {}
};

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_DAR_EDE_URL_CHECKER_H_