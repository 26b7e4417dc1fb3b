// Keyword matchers kept for reuse: a matcher keeps its match and hit
// vectors between texts, and a new matcher per text would regrow them (and
// fault their pages in) every time. Take() hands out a kept matcher or a new
// one; the shared pointer gives it back when its last copy goes, up to kKept
// matchers, and deletes it beyond that or when its vectors hold more than
// kMaxRetainedBytes (a text with a million hits is not kept for the next).
//
// The pool refers to the database as its matchers do and is kept alive by
// the matchers it hands out, so they may outlive the factory that owns it
// (they must not Match then: the database is gone). Take() and the give-back
// lock one mutex; any number of threads may take and return at once.
// Clear() drops the kept matchers, for a database that is rebuilt; those
// handed out before it are deleted when given back, so that no matcher
// outlives the keyword data it was made for.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_MATCHER_POOL_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_MATCHER_POOL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "url_database/keyword/dar_ede_keyword_matcher.h"

namespace anon::easy {

class KeywordMatcherPool : public std::enable_shared_from_this<KeywordMatcherPool> {
 public:
  static constexpr size_t kKept = 16;
  static constexpr size_t kMaxRetainedBytes = size_t{8} << 20;

  KeywordMatcherPool(const um::db::KeywordTrie& trie, const um::db::CategoryWeightSets& sets)
      : trie_(trie), sets_(sets) {}

  // Throws std::bad_alloc.
  boost::shared_ptr<um::easy::KeywordMatcherI> Take();
  void Clear();

 private:
  void GiveBack(DarEdeKeywordMatcher* matcher, uint64_t generation) noexcept;

  const um::db::KeywordTrie& trie_;
  const um::db::CategoryWeightSets& sets_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<DarEdeKeywordMatcher>> kept_;
  uint64_t generation_ = 0;  // of Clear() calls
};

}  // namespace anon::easy

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_MATCHER_POOL_H_
