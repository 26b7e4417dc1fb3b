// JointURLMasks: the URL-mask engine that matches hosts and paths apart.
//
// Every mask is split at its first `/` into a host part and a path part;
// all host parts go into one packed trie and all path parts into another,
// and a pair table says which (host id, path id) combination belongs to
// which mask. A URL then needs two trie runs (JointMaskMatcher) whatever
// the number of masks, and the checker joins their id lists through the
// pair table.
//
// Pair table: slot k (k below the number of host ids H) holds the pairs of
// the masks whose host part has id k, slot H those whose host part is `*`.
// Slot k is [slotStarts[k], slotStarts[k + 1]) for k < H; slot H runs from
// slotStarts[H] to the end. Within a slot pairs ascend by path key, and a
// pair with kAnyPath (the mask matches any path) is the slot's last.
//
// Mask index m is the load order of a mask across all sections and images
// (the empty mask included); its text is maskTexts [textOffsets[m],
// textOffsets[m + 1]) exactly as stored (escapes kept), and for black masks
// setIndexes().Get(m) is its unique-set index.
//
// Loading and commit run on one thread; afterwards the engine is only read,
// by any number of matchers at once.

#ifndef RZK_URL_DATABASE_MASK_JOINT_JOINT_URL_MASKS_H_
#define RZK_URL_DATABASE_MASK_JOINT_JOINT_URL_MASKS_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "url_database/category/packed_set_indexes.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/url_masks.h"

namespace um {
namespace db {
namespace mask {

class JointMasksLoadPhaseTemporals;

struct JointMaskPair {
  uint32_t pathKey;
  uint32_t maskIndex;
};

class JointURLMasks : public URLMasksI {
 public:
  static constexpr uint32_t kAnyPath = 0xFFFFFFFF;
  // Symbols a mask may have: the length field of the legacy engine's pattern
  // records; both engines refuse longer masks alike.
  static constexpr uint64_t kMaxMaskSymbols = 0x0FFFFFFF;

  JointURLMasks();
  ~JointURLMasks() override;

  void CreateLoadPhaseData(LoadArena& arena, LoadPhaseDataPtr& slot) override;
  void LoadMasks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                 LoadPhaseData& data) override;
  void LoadMasksWithCategories(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                               LoadPhaseData& data, const CategoryLinkView& links) override;
  // Packs the tries, the pair table and the set indexes. A trie too large
  // for i32 offsets is std::out_of_range.
  void Commit(LoadPhaseData& data) override;

  // The common reader of both loads: every mask of the section, in order.
  // With `setIndexes`, mask k of the section also queues setIndexes[k].
  void LoadSection(const Section& section, ReadableFileI& file, JointMasksLoadPhaseTemporals& data,
                   const uint32_t* setIndexes);
  void PackTables(JointMasksLoadPhaseTemporals& data);

  // Read access for the matchers and checkers (after commit).
  const std::vector<JointMaskPair>& pairs() const { return pairs_; }
  const std::vector<uint64_t>& slotStarts() const { return slotStarts_; }
  const PackedTrie* hostTrie() const { return hostTrie_.get(); }
  const PackedTrie* pathTrie() const { return pathTrie_.get(); }
  const std::vector<uint8_t>& maskTexts() const { return maskTexts_; }
  const std::vector<uint64_t>& textOffsets() const { return textOffsets_; }
  const PackedSetIndexes& setIndexes() const { return setIndexes_; }
  uint64_t maskCount() const { return textOffsets_.size() - 1; }
  std::string_view MaskText(uint64_t m) const {
    return std::string_view(reinterpret_cast<const char*>(maskTexts_.data()) + textOffsets_[m],
                            textOffsets_[m + 1] - textOffsets_[m]);
  }

 private:
  std::vector<JointMaskPair> pairs_;
  std::vector<uint64_t> slotStarts_;
  std::unique_ptr<PackedTrie> hostTrie_;
  std::unique_ptr<PackedTrie> pathTrie_;
  std::vector<uint8_t> maskTexts_;
  std::vector<uint64_t> textOffsets_;
  PackedSetIndexes setIndexes_;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_JOINT_URL_MASKS_H_