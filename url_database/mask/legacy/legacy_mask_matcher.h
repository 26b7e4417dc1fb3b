// LegacyMaskMatcher: matches one canonical URL text against a committed
// LegacyURLMasks engine and appends a match per category pair of every mask
// that matched.
//
// A run feeds the host slice [hostOffset, hostEnd) to the engine's trie and
// collects the host-only masks accepted there (they match whatever follows
// the host), then feeds the rest [hostEnd, keyEnd) and collects the other
// masks accepted at the end. A mask is collected once per accepting
// automaton path (bounded by the walker), and each collection repeats its
// pairs; host-phase ids come first.
//
// Thread safety: a matcher belongs to one checker and is used by one thread
// at a time; any number of matchers may run over one engine.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_LEGACY_MASK_MATCHER_H_
#define RZK_URL_DATABASE_MASK_LEGACY_LEGACY_MASK_MATCHER_H_

#include <cstdint>
#include <vector>

#include "url_database/category/category_weight_sets.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/mask/packed_trie_walker.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url_match.h"

namespace um {
namespace db {
namespace mask {

class LegacyMaskMatcher {
 public:
  // `sets` are the category-weight sets of the database the engines belong
  // to; they must outlive the matcher.
  explicit LegacyMaskMatcher(const CategoryWeightSets& sets);
  LegacyMaskMatcher(const LegacyMaskMatcher&) = delete;
  LegacyMaskMatcher& operator=(const LegacyMaskMatcher&) = delete;

  // Answers whether a mask of `engine` matched `text`; appends to `matches`
  // and never removes any. An engine without a trie answers false and
  // changes nothing. Throws std::bad_alloc; the matches appended stay.
  bool Match(const LegacyURLMasks& engine, const CanonicalURL& text,
             std::vector<easy::URLMatch>& matches);

  // The mask ids the last run collected, in collection order.
  const std::vector<uint32_t>& ids() const { return ids_; }

 private:
  PackedTrieWalker walker_;
  std::vector<uint32_t> ids_;
  const LegacyURLMasks* engine_ = nullptr;
  const CategoryWeightSets& sets_;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_LEGACY_MASK_MATCHER_H_