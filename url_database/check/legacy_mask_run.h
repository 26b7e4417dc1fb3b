// MaskRun over the legacy mask engine: one trie per engine, run over the
// whole canonical text (host, then the rest up to the key end).
// See mask_run.h for the contract.

#ifndef RZK_URL_DATABASE_CHECK_LEGACY_MASK_RUN_H_
#define RZK_URL_DATABASE_CHECK_LEGACY_MASK_RUN_H_

#include <memory>
#include <vector>

#include "url_database/check/mask_run.h"
#include "url_database/db/database.h"
#include "url_database/mask/legacy/legacy_mask_matcher.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url_match.h"

namespace anon {
namespace easy {

template <>
class MaskRun<um::db::mask::LegacyURLMasks> {
 public:
  using Engine = um::db::mask::LegacyURLMasks;

  // An engine slot that holds no legacy engine runs as an engine without
  // masks.
  explicit MaskRun(const um::db::Database& database)
      : black_(EngineAs<Engine>(database.blackMasks())),
        white_(EngineAs<Engine>(database.whiteMasks())),
        engine_(white_),
        sets_(&database.categoryWeightSets()) {}

  void Select(bool black, const um::CanonicalURL&) { engine_ = black ? black_ : white_; }

  // The matcher (and its automaton) is made at the first run over a trie: a
  // check answered by the URL hashes never needs one.
  bool Run(const um::CanonicalURL& text, std::vector<um::easy::URLMatch>& matches) {
    if (engine_ == nullptr || engine_->trie() == nullptr) return false;
    if (!matcher_) matcher_ = std::make_unique<um::db::mask::LegacyMaskMatcher>(*sets_);
    return matcher_->Match(*engine_, text, matches);
  }

 private:
  const Engine* black_;
  const Engine* white_;
  const Engine* engine_;
  const um::db::CategoryWeightSets* sets_;
  // Held apart: a checker small enough for the allocator's per-thread
  // caches is made and freed without taking its slow path.
  std::unique_ptr<um::db::mask::LegacyMaskMatcher> matcher_;
};

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_LEGACY_MASK_RUN_H_