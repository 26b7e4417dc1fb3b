#include "url_database/keyword/keyword_matcher_pool.h"

#include <utility>

namespace anon::easy {

boost::shared_ptr<um::easy::KeywordMatcherI> KeywordMatcherPool::Take() {
  std::unique_ptr<DarEdeKeywordMatcher> matcher;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = generation_;
    if (!kept_.empty()) {
      matcher = std::move(kept_.back());
      kept_.pop_back();
    }
  }
  if (!matcher) matcher = std::make_unique<DarEdeKeywordMatcher>(trie_, sets_);
  std::shared_ptr<KeywordMatcherPool> self = shared_from_this();
  // The deleter owns the pool's share; if making the shared pointer throws,
  // it runs on the matcher and gives it back.
  return boost::shared_ptr<um::easy::KeywordMatcherI>(
      matcher.release(), [self, generation](um::easy::KeywordMatcherI* m) {
        self->GiveBack(static_cast<DarEdeKeywordMatcher*>(m), generation);
      });
}

void KeywordMatcherPool::Clear() {
  std::vector<std::unique_ptr<DarEdeKeywordMatcher>> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(kept_);
  ++generation_;
}

void KeywordMatcherPool::GiveBack(DarEdeKeywordMatcher* matcher, uint64_t generation) noexcept {
  std::unique_ptr<DarEdeKeywordMatcher> owned(matcher);
  if (owned->retained_bytes() > kMaxRetainedBytes) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation != generation_ || kept_.size() >= kKept) return;
  try {
    kept_.push_back(std::move(owned));
  } catch (...) {  // no room to keep it: deleted
  }
}

}  // namespace anon::easy
