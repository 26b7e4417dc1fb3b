// The ZEV URL checker: the canonical text keeps the query, and the black
// phase stops at the first hit (the URL, then its resolved names in order).
// See basic_url_checker.h for the check and its contracts.

#ifndef RZK_URL_DATABASE_CHECK_ZEV_URL_CHECKER_H_
#define RZK_URL_DATABASE_CHECK_ZEV_URL_CHECKER_H_

#include "url_database/check/basic_url_checker.h"

namespace anon {
namespace easy {

template <class Masks>
class ZEVUrlChecker : public BasicUrlChecker<Masks, false> {
 public:
  explicit ZEVUrlChecker(const um::db::Database& database)
      : BasicUrlChecker<Masks, false>(database) {}
};

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_ZEV_URL_CHECKER_H_