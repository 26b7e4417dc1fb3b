// LegacyURLMasks: the URL-mask engine of the module's check factory.
//
// Each loaded mask gets an id (its position in load order, counted over all
// loaded images), keeps its raw text and a host-only flag, and becomes one or
// more patterns that share the id (legacy_load_phase_data.h). Commit sorts
// the patterns into one packed trie (legacy_trie_build.cc) and, for a black
// engine, packs the masks' unique-set indexes; LegacyMaskMatcher matches
// canonical URL texts against the result.
//
// Thread safety: loading and committing run on one thread without locks;
// after the commit the engine is only read, by any number of matchers.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_LEGACY_URL_MASKS_H_
#define RZK_URL_DATABASE_MASK_LEGACY_LEGACY_URL_MASKS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "url_database/category/packed_set_indexes.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/url_masks.h"

namespace um {
namespace db {
namespace mask {

class PatternRecords;

class LegacyURLMasks : public URLMasksI {
 public:
  class LoadPhaseData;

  LegacyURLMasks();
  LegacyURLMasks(const LegacyURLMasks&) = delete;
  LegacyURLMasks& operator=(const LegacyURLMasks&) = delete;
  ~LegacyURLMasks() override;

  void CreateLoadPhaseData(LoadArena& arena, LoadPhaseDataPtr& slot) override;
  void LoadMasks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                 URLMasksI::LoadPhaseData& data) override;
  void LoadMasksWithCategories(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                               URLMasksI::LoadPhaseData& data,
                               const CategoryLinkView& links) override;
  void Commit(URLMasksI::LoadPhaseData& data) override;

  // Reads one mask section; with `links`, mask k also queues the set index
  // of link k as it gets its id, so the queue never runs ahead of the ids
  // when the section fails part-way. Failures are thrown; masks read before
  // a failure keep their ids, texts, flags and patterns.
  void LoadSection(const Section& section, ReadableFileI& file, LoadPhaseData& data,
                   const CategoryLinkView* links);
  // LoadSection reading through a window of `window` bytes at first (a
  // test hook: the window grows for a longer mask).
  void LoadSectionThrough(const Section& section, ReadableFileI& file, LoadPhaseData& data,
                          const CategoryLinkView* links, uint64_t window);

  // Sorts and de-duplicates `records` (of equal patterns the one of the
  // first loaded mask survives) and installs the trie built from them,
  // written over the records' own block: `records` are used up (left
  // empty), and a build that fails once they are marks them lost, so that
  // a later Commit of the same data fails too (BadData) instead of
  // committing no masks.
  void BuildTrie(PatternRecords& records, LoadArena& arena);

  // ---- Read access for the matcher ----
  uint32_t maskCount() const { return static_cast<uint32_t>(textOffsets_.size() - 1); }
  std::string MaskText(uint32_t id) const {
    return std::string(maskTexts_.begin() + static_cast<std::ptrdiff_t>(textOffsets_[id]),
                       maskTexts_.begin() + static_cast<std::ptrdiff_t>(textOffsets_[id + 1]));
  }
  bool IsHostOnly(uint32_t id) const { return id < hostOnly_.size() && hostOnly_[id]; }
  // Cache hints for a matcher that knows mask `id` matched before it
  // reports it: PrefetchMask requests its set index and text bounds,
  // PrefetchMaskText (best called a while after) its text. Any id is safe.
  void PrefetchMask(uint32_t id) const {
    if (id >= maskCount()) return;
    __builtin_prefetch(textOffsets_.data() + id);
    if (setIndexes_.width() != 0 && id < setIndexes_.count())
      __builtin_prefetch(setIndexes_.words().data() + uint64_t{id} * setIndexes_.width() / 32);
  }
  void PrefetchMaskText(uint32_t id) const {
    if (id < maskCount()) __builtin_prefetch(maskTexts_.data() + textOffsets_[id]);
  }
  const PackedSetIndexes& setIndexes() const { return setIndexes_; }
  const PackedTrie* trie() const { return trie_.get(); }

 private:
  void PackSetIndexes(LoadPhaseData& data);

  std::vector<uint8_t> maskTexts_;
  std::vector<uint64_t> textOffsets_;
  PackedSetIndexes setIndexes_;
  std::vector<bool> hostOnly_;
  std::unique_ptr<PackedTrie> trie_;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_LEGACY_URL_MASKS_H_