/*
 * Feeds one URL part byte by byte through a packed trie and collects the ids that accept after its
 * last byte. Both runs share one walker, so they must follow each other, and an engine must be
 * selected first.
 */
#include "url_database/mask/joint/joint_mask_matcher.h"

#include <algorithm>

namespace um {
namespace db {
namespace mask {

// JointTrie links siblings in signed symbol order, so the walker must compare labels the same way.
JointMaskMatcher::JointMaskMatcher() : walker_(PackedTrieWalker::LabelOrder::kSigned) {}

void JointMaskMatcher::Select(const JointURLMasks* engine) {
  engine_ = engine;
  hostIds_.clear();
  pathIds_.clear();
}

void JointMaskMatcher::Run(const PackedTrie* trie, const uint8_t* begin, const uint8_t* end,
                           std::vector<uint32_t>* ids) {
  // This return precedes the clear; when just one trie is missing, its list is emptied instead.
  if (!engine_ || (!engine_->hostTrie() && !engine_->pathTrie())) return;
  ids->clear();
  if (!trie) return;
  walker_.Release();
  walker_.Reset(trie);
  for (const uint8_t* p = begin; p < end; ++p) walker_.Step(*p);
  walker_.AppendAcceptingIds(ids);
  walker_.Release();
  walker_.Reset(trie);
}

void JointMaskMatcher::MatchPath(const uint8_t* begin, const uint8_t* end) {
  Run(engine_ ? engine_->pathTrie() : nullptr, begin, end, &pathIds_);
  std::sort(pathIds_.begin(), pathIds_.end());
}

void JointMaskMatcher::MatchHost(const uint8_t* begin, const uint8_t* end) {
  Run(engine_ ? engine_->hostTrie() : nullptr, begin, end, &hostIds_);
}

}  // namespace mask
}  // namespace db
}  // namespace um
