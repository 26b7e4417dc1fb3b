// The object through which a caller builds and queries one URL and keyword
// database: Load once per image, Commit once, then create checkers and
// matchers. Loading and committing are done by one caller; checkers and
// matchers must be dropped before the factory. Nothing here locks.

#ifndef RZK_URL_DATABASE_CHECK_FACTORY_H_
#define RZK_URL_DATABASE_CHECK_FACTORY_H_

#include <boost/shared_ptr.hpp>

#include "url_database/keyword_matcher.h"
#include "url_database/load_result.h"
#include "url_database/readable_file.h"
#include "url_database/url_checker.h"

namespace um {
namespace easy {

class CheckFactoryI {
 public:
  virtual db::LoadResult Load(boost::shared_ptr<ReadableFileI> file) = 0;
  virtual db::LoadResult Commit() = 0;
  virtual boost::shared_ptr<URLCheckerI> CreateURLChecker() = 0;
  virtual boost::shared_ptr<KeywordMatcherI> CreateKeywordMatcher() = 0;
  virtual ~CheckFactoryI() = default;
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_CHECK_FACTORY_H_