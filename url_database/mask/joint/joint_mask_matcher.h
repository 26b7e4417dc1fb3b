// JointMaskMatcher: the trie runs of one joint URL-mask check.
//
// Each joint URL checker owns one, reused for every check. The checker selects
// an engine (which empties both id lists), runs MatchPath over the URL's
// path and MatchHost over its host, and joins the two lists through the
// engine's pair table. A sequence matches only when it accepts at the last
// byte of the host (or the path).
//
// Thread safety: one matcher is used by one thread at a time; the engine is
// only read.

#ifndef RZK_URL_DATABASE_MASK_JOINT_JOINT_MASK_MATCHER_H_
#define RZK_URL_DATABASE_MASK_JOINT_JOINT_MASK_MATCHER_H_

#include <cstdint>
#include <vector>

#include "url_database/mask/joint/joint_url_masks.h"
#include "url_database/mask/packed_trie_walker.h"

namespace um {
namespace db {
namespace mask {

class JointMaskMatcher {
 public:
  JointMaskMatcher();

  // Binds the matcher to `engine` and empties both id lists.
  void Select(const JointURLMasks* engine);
  const JointURLMasks* engine() const { return engine_; }

  // Runs the path trie over [begin, end): the ids of the matching path
  // sequences, ascending, once per path (an id at most 256 times). Leaves
  // the list untouched when the engine has no trie at all.
  void MatchPath(const uint8_t* begin, const uint8_t* end);
  // The same over the host trie, ids in the walker's state order.
  void MatchHost(const uint8_t* begin, const uint8_t* end);

  const std::vector<uint32_t>& hostIds() const { return hostIds_; }
  const std::vector<uint32_t>& pathIds() const { return pathIds_; }

 private:
  void Run(const PackedTrie* trie, const uint8_t* begin, const uint8_t* end,
           std::vector<uint32_t>* ids);

  const JointURLMasks* engine_ = nullptr;
  PackedTrieWalker walker_;
  std::vector<uint32_t> hostIds_;
  std::vector<uint32_t> pathIds_;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_JOINT_MASK_MATCHER_H_