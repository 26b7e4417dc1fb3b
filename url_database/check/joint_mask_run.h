// MaskRun over the joint mask engine: a host trie and a path trie per engine,
// joined through the engine's pair table. The path run is made once per
// engine and check (on the URL's own path) and reused for every resolved
// name; only the host run is repeated. See mask_run.h for the contract.

#ifndef RZK_URL_DATABASE_CHECK_JOINT_MASK_RUN_H_
#define RZK_URL_DATABASE_CHECK_JOINT_MASK_RUN_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "url_database/category/category_weight_sets.h"
#include "url_database/check/joint_collect.h"
#include "url_database/check/mask_run.h"
#include "url_database/db/database.h"
#include "url_database/mask/joint/joint_mask_matcher.h"
#include "url_database/mask/joint/joint_url_masks.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url_match.h"

namespace anon {
namespace easy {

template <>
class MaskRun<um::db::mask::JointURLMasks> {
 public:
  using Engine = um::db::mask::JointURLMasks;

  // An engine slot that holds no joint engine runs as an engine without
  // masks.
  explicit MaskRun(const um::db::Database& database)
      : black_(EngineAs<Engine>(database.blackMasks())),
        white_(EngineAs<Engine>(database.whiteMasks())),
        sets_(database.categoryWeightSets()) {}

  // The matcher is made at the first selection of an engine: a check
  // answered by the URL hashes never needs one.
  void Select(bool black, const um::CanonicalURL& u) {
    const Engine* engine = black ? black_ : white_;
    engine_ = nullptr;
    if (engine == nullptr) return;
    if (!matcher_) matcher_ = std::make_unique<um::db::mask::JointMaskMatcher>();
    matcher_->Select(engine);
    const auto* text = reinterpret_cast<const uint8_t*>(u.text.data());
    matcher_->MatchPath(text + u.pathStart, text + u.keyEnd);
    engine_ = engine;
  }

  bool Run(const um::CanonicalURL& x, std::vector<um::easy::URLMatch>& matches) {
    if (engine_ == nullptr) return false;
    const auto* text = reinterpret_cast<const uint8_t*>(x.text.data());
    matcher_->MatchHost(text + x.hostOffset, text + x.hostEnd);
    return Collect(matches);
  }

 private:
  // Reports the masks the two id lists meet on; a mask without a set (or
  // whose set is not in the table) reports nothing but still counts.
  bool Collect(std::vector<um::easy::URLMatch>& matches) const {
    const Engine& engine = *engine_;
    if (engine.hostTrie() == nullptr && engine.pathTrie() == nullptr) return false;
    return CollectJointMasks(engine.pairs(), engine.slotStarts(), matcher_->hostIds(),
                             matcher_->pathIds(),
                             [&](uint32_t mask) { Report(engine, mask, matches); });
  }

  void Report(const Engine& engine, uint32_t mask, std::vector<um::easy::URLMatch>& matches) const {
    const um::db::PackedSetIndexes& indexes = engine.setIndexes();
    if (mask >= indexes.count() || mask >= engine.maskCount()) return;
    const auto pairs = sets_.PairsOf(indexes.Get(mask));
    if (pairs.empty()) return;
    const auto text = engine.MaskText(mask);
    for (const auto& pair : pairs) {
      um::easy::URLMatch match;
      match.category = pair.category;
      match.weight = pair.weight;
      match.text.assign(text.data(), text.size());
      matches.push_back(std::move(match));
    }
  }

  const Engine* black_;
  const Engine* white_;
  const um::db::CategoryWeightSets& sets_;
  // Held apart: a checker small enough for the allocator's per-thread
  // caches is made and freed without taking its slow path.
  const Engine* engine_ = nullptr;
  std::unique_ptr<um::db::mask::JointMaskMatcher> matcher_;
};

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CHECK_JOINT_MASK_RUN_H_