#include "url_database/mask/legacy/legacy_url_masks.h"

#include <algorithm>
#include <limits>

#include <boost/make_shared.hpp>

#include "url_database/category/category_link_view.h"
#include "url_database/errors.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/load_message.h"
#include "url_database/load/section.h"
#include "url_database/mask/legacy/legacy_load_phase_data.h"
#include "url_database/mask/legacy/mask_section_reader.h"
#include "url_database/mask/legacy/mask_split.h"
#include "url_database/mask/legacy/mask_symbols.h"

namespace um {
namespace db {
namespace mask {

namespace {

LegacyURLMasks::LoadPhaseData& OwnData(URLMasksI::LoadPhaseData& data) {
  return AttachedLoadPhaseData<LegacyURLMasks::LoadPhaseData>(&data);
}

// Room for `more` elements, growing geometrically over many sections.
template <class Vector>
void ReserveMore(Vector& v, uint64_t more) {
  if (v.capacity() - v.size() < more) {
    v.reserve(static_cast<size_t>(std::max<uint64_t>(v.size() + more, 2 * v.capacity())));
  }
}

}  // namespace

LegacyURLMasks::LegacyURLMasks() : textOffsets_(1, 0) {}

LegacyURLMasks::~LegacyURLMasks() = default;

void LegacyURLMasks::CreateLoadPhaseData(LoadArena& arena, LoadPhaseDataPtr& slot) {
  slot = boost::make_shared<LoadPhaseData>(arena);
}

void LegacyURLMasks::LoadMasks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                               URLMasksI::LoadPhaseData& data) {
  LoadSection(section, *file, OwnData(data), nullptr);
}

void LegacyURLMasks::LoadMasksWithCategories(const Section& section,
                                             const boost::shared_ptr<ReadableFileI>& file,
                                             URLMasksI::LoadPhaseData& data,
                                             const CategoryLinkView& links) {
  LoadSection(section, *file, OwnData(data), &links);
}

void LegacyURLMasks::LoadSection(const Section& section, ReadableFileI& file, LoadPhaseData& data,
                                 const CategoryLinkView* links) {
  LoadSectionThrough(section, file, data, links, MaskSectionReader::kDefaultWindow);
}

void LegacyURLMasks::LoadSectionThrough(const Section& section, ReadableFileI& file,
                                        LoadPhaseData& data, const CategoryLinkView* links,
                                        uint64_t window) {
  if (section.size == 0 || section.count == 0) return;
  // A large section is read a window at a time, its pages reused.
  MaskSectionReader reader(data.arena, file, section.offset, section.size, window);
  // Room for the section's masks up front, so that a large section is not
  // copied again and again while it grows: every mask ends in a NUL, and one
  // with patterns has at least one symbol before it (two records each are
  // typical).
  const uint64_t masks = std::min<uint64_t>(section.count, section.size);
  ReserveMore(maskTexts_, section.size - masks);
  ReserveMore(textOffsets_, masks);
  ReserveMore(hostOnly_, masks);
  ReserveMore(data.records, 2 * std::min<uint64_t>(masks, section.size / 2));
  for (uint32_t k = 0; k < section.count; ++k) {
    const uint8_t* p = nullptr;
    const uint8_t* nul = nullptr;
    if (!reader.Next(&p, &nul)) FailBadData("DB Load: Mask ", uint64_t{k}, " is out of range!");

    ParseMask(p, nul, &data.symbolBuffer);
    // The longest pattern of a mask adds "/" and "/*" to its symbols; a mask
    // whose pattern count cannot be recorded is refused before it gets an
    // id, like an unterminated one.
    if (data.symbolBuffer.size() + 2 > kMaxPatternCount ||
        maskCount() == std::numeric_limits<uint32_t>::max()) {
      ThrowError(ErrorCode::BadData);
    }
    // Read the link before anything changes: the queue and the ids stay in
    // step whatever fails.
    const uint32_t setIndex = links != nullptr ? links->SetIndex(k) : 0;
    const Symbol* symbols = data.symbolBuffer.data();
    const bool hostOnly = IsHostOnlyMask(symbols, symbols + data.symbolBuffer.size());

    const size_t textsBefore = maskTexts_.size();
    const size_t flagsBefore = hostOnly_.size();
    try {
      maskTexts_.insert(maskTexts_.end(), p, nul);
      textOffsets_.push_back(maskTexts_.size());
      hostOnly_.push_back(hostOnly);
      if (links != nullptr) data.QueueSetIndex(setIndex);
    } catch (...) {
      maskTexts_.resize(textsBefore);
      textOffsets_.resize(flagsBefore + 1);
      hostOnly_.resize(flagsBefore);
      throw;
    }
    data.currentMaskId = maskCount() - 1;
    data.currentHostOnly = hostOnly;

    if (!data.symbolBuffer.empty()) {
      const MaskSplit split = SplitMask(data.symbolBuffer, &data.pathBuffer);
      const Symbol* path = data.pathBuffer.data();
      data.AddMask(symbols + split.begin, symbols + split.hostStart, symbols + split.split, path,
                   path + data.pathBuffer.size(), path + split.tailStart);
    }
  }
}

void LegacyURLMasks::Commit(URLMasksI::LoadPhaseData& data) {
  LoadPhaseData& own = OwnData(data);
  if (own.records.lost()) ThrowError(ErrorCode::BadData);
  maskTexts_.shrink_to_fit();
  textOffsets_.shrink_to_fit();
  BuildTrie(own.records, own.arena);
  hostOnly_.shrink_to_fit();
  PackSetIndexes(own);
}

void LegacyURLMasks::PackSetIndexes(LoadPhaseData& data) {
  setIndexes_.PackChain(data.setIndexQueue, data.setIndexCount, data.setIndexLargest);
  data.setIndexCount = 0;
  data.setIndexLargest = 0;
}

}  // namespace mask
}  // namespace db
}  // namespace um
