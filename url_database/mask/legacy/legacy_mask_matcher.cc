#include "url_database/mask/legacy/legacy_mask_matcher.h"

#include <algorithm>
#include <string>
#include <utility>

namespace um {
namespace db {
namespace mask {

LegacyMaskMatcher::LegacyMaskMatcher(const CategoryWeightSets& sets)
    : walker_(PackedTrieWalker::LabelOrder::kUnsigned), sets_(sets) {}

bool LegacyMaskMatcher::Match(const LegacyURLMasks& engine, const CanonicalURL& text,
                              std::vector<easy::URLMatch>& matches) {
  const PackedTrie* trie = engine.trie();
  if (trie == nullptr) return false;
  walker_.Release();
  walker_.Reset(trie);
  engine_ = &engine;
  ids_.clear();

  // Markers beyond the text would be a caller's fault; never read past it.
  const size_t size = text.text.size();
  const size_t keyEnd = std::min<size_t>(text.keyEnd, size);
  const size_t hostEnd = std::min<size_t>(text.hostEnd, keyEnd);
  const size_t hostOffset = std::min<size_t>(text.hostOffset, hostEnd);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.text.data());

  const PackedSetIndexes& indexes = engine.setIndexes();
  // What reporting a mask reads lies anywhere in large tables: it is
  // requested as soon as the mask is known, for the host-only ones before
  // the rest is walked.
  walker_.StepBytes(bytes + hostOffset, bytes + hostEnd);
  PackedTrieWalker::Accepted atHost[PackedTrieWalker::kPoolSize];
  const int hostCount = walker_.CopyAccepting(atHost);
  for (int a = 0; a < hostCount; ++a) engine.PrefetchMask(atHost[a].id);
  walker_.StepBytes(bytes + hostEnd, bytes + keyEnd);
  for (int a = 0; a < hostCount; ++a) engine.PrefetchMaskText(atHost[a].id);
  PackedTrieWalker::AppendIds(atHost, hostCount, &ids_,
                              [&](uint32_t id) { return engine.IsHostOnly(id); });
  const size_t hostIds = ids_.size();
  walker_.AppendAcceptingIds(&ids_, [&](uint32_t id) { return !engine.IsHostOnly(id); });
  for (size_t i = hostIds; i < ids_.size(); ++i) {
    if (i == hostIds || ids_[i] != ids_[i - 1]) engine.PrefetchMask(ids_[i]);
  }

  for (const uint32_t id : ids_) {
    if (id >= indexes.count() || id >= engine.maskCount()) continue;
    const auto pairs = sets_.PairsOf(indexes.Get(id));
    if (pairs.empty()) continue;
    std::string maskText = engine.MaskText(id);
    if (matches.capacity() - matches.size() < pairs.size()) {
      matches.reserve(std::max(matches.size() + pairs.size(), 2 * matches.capacity()));
    }
    for (size_t p = 0; p < pairs.size(); ++p) {
      easy::URLMatch match;
      match.category = pairs[p].category;
      match.weight = pairs[p].weight;
      // The last pair takes the text itself.
      match.text = p + 1 < pairs.size() ? maskText : std::move(maskText);
      matches.push_back(std::move(match));
    }
  }
  return !ids_.empty();
}

}  // namespace mask
}  // namespace db
}  // namespace um
