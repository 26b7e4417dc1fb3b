/*
 * Reads NUL-terminated masks, stores their texts in the engine and gathers their host and path
 * keys in the load-phase data; commit turns those keys into packed tries and a flat pair table.
 * CreateLoadPhaseData comes first, then the loads, then Commit, all with the same data object.
 * Texts and offsets grow during loading, while tries, pairs and set indexes are filled at commit.
 */
#include "url_database/mask/joint/joint_url_masks.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "url_database/category/category_link_view.h"
#include "url_database/errors.h"
#include "url_database/load/file_reader.h"
#include "url_database/load/load_message.h"
#include "url_database/load/section.h"
#include "url_database/mask/joint/joint_masks_load_phase.h"
#include "url_database/mask/joint/mask_parts.h"

namespace um {
namespace db {
namespace mask {
namespace {

JointMasksLoadPhaseTemporals& Temporals(URLMasksI::LoadPhaseData& data) {
  return AttachedLoadPhaseData<JointMasksLoadPhaseTemporals>(&data);
}

}  // namespace

// The leading 0 lets mask m end at offset m + 1 without a special case for the first mask, and
// makes maskCount() 0 at the start.
JointURLMasks::JointURLMasks() : textOffsets_{0} {}

JointURLMasks::~JointURLMasks() = default;

void JointURLMasks::CreateLoadPhaseData(LoadArena& arena, LoadPhaseDataPtr& slot) {
  slot = boost::make_shared<JointMasksLoadPhaseTemporals>(arena);
}

void JointURLMasks::LoadMasks(const Section& section, const boost::shared_ptr<ReadableFileI>& file,
                              LoadPhaseData& data) {
  LoadSection(section, *file, Temporals(data), nullptr);
}

void JointURLMasks::LoadMasksWithCategories(const Section& section,
                                            const boost::shared_ptr<ReadableFileI>& file,
                                            LoadPhaseData& data, const CategoryLinkView& links) {
  JointMasksLoadPhaseTemporals& temporals = Temporals(data);
  if (section.size == 0 || section.count == 0) return;
  // Every link is resolved before the first mask is read, but an index is
  // queued only with its mask: a section that fails part-way leaves the
  // queue in step with the masks that got indexes.
  if (section.count > links.available) ThrowError(ErrorCode::BadData);
  std::vector<uint32_t> indexes(section.count);
  for (uint32_t k = 0; k < section.count; ++k) indexes[k] = links.SetIndex(k);
  LoadSection(section, *file, temporals, indexes.data());
}

void JointURLMasks::LoadSection(const Section& section, ReadableFileI& file,
                                JointMasksLoadPhaseTemporals& data, const uint32_t* setIndexes) {
  if (section.size == 0 || section.count == 0) return;
  std::vector<uint8_t> buffer(section.size);
  ReadExactly(file, section.offset, buffer.data(), section.size);

  const uint8_t* cursor = buffer.data();
  const uint8_t* const end = buffer.data() + buffer.size();
  joint::SymbolVector symbols;
  joint::MaskParts parts;
  for (uint32_t k = 0; k < section.count; ++k) {
    // Once the buffer is used up, cursor equals end and the search is skipped. A count of 3 over
    // the bytes of `a` NUL `b` NUL therefore fails at k = 2, with masks 0 and 1 already recorded.
    const auto* nul =
        cursor < end ? static_cast<const uint8_t*>(std::memchr(cursor, 0, end - cursor)) : nullptr;
    if (!nul) FailBadData("DB Load: Mask ", k, " is out of range!");
    // The byte length is a cheap first test: symbols are counted just for masks longer in bytes
    // than the limit, which relies on a mask having no more symbols than bytes.
    if (uint64_t(nul - cursor) > kMaxMaskSymbols &&
        joint::CountMaskSymbols(cursor, nul) > kMaxMaskSymbols) {
      ThrowError(ErrorCode::BadData);
    }
    // Keeps the cast to a 32-bit mask index below lossless.
    if (maskCount() >= 0xFFFFFFFF) throw std::length_error("too many URL masks");
    symbols.clear();
    joint::MaskToSymbols(cursor, nul, &symbols);

    // Text, offset and set index go in together or not at all.
    const size_t textSize = maskTexts_.size();
    maskTexts_.insert(maskTexts_.end(), cursor, nul);
    try {
      textOffsets_.push_back(maskTexts_.size());
      try {
        if (setIndexes) data.AppendSetIndex(setIndexes[k]);
      } catch (...) {
        // The rethrow reaches the outer handler, which trims the text, so the steps are undone in
        // reverse order.
        textOffsets_.pop_back();
        throw;
      }
    } catch (...) {
      maskTexts_.resize(textSize);
      throw;
    }
    // The first mask makes two offsets, which gives index 0.
    const uint32_t maskIndex = static_cast<uint32_t>(textOffsets_.size() - 2);

    // An empty mask keeps its index and queued set index, so later masks stay aligned with their
    // links, but it gets no pair.
    if (!symbols.empty()) {
      joint::SplitMask(symbols, &parts);
      data.AddMask(parts, maskIndex);
    }
    cursor = nul + 1;
  }
}

void JointURLMasks::Commit(LoadPhaseData& data) {
  JointMasksLoadPhaseTemporals& temporals = Temporals(data);
  maskTexts_.shrink_to_fit();
  textOffsets_.shrink_to_fit();
  PackTables(temporals);
  setIndexes_.PackChain(temporals.setIndexes, temporals.setIndexCount, temporals.maxSetIndex);
  temporals.setIndexCount = 0;
  temporals.maxSetIndex = 0;
}

void JointURLMasks::PackTables(JointMasksLoadPhaseTemporals& data) {
  // Both tries are built before either is installed.
  std::unique_ptr<PackedTrie> host;
  std::unique_ptr<PackedTrie> path;
  if (!data.hostTrie.empty()) host = std::make_unique<PackedTrie>(data.hostTrie.Pack());
  if (!data.pathTrie.empty()) path = std::make_unique<PackedTrie>(data.pathTrie.Pack());

  constexpr uint32_t kAnyPart = JointMasksLoadPhaseTemporals::kAnyPartKey;
  // One past the last host id, this is also the slot for masks whose host is `*`.
  const uint64_t hostIds = data.hostTrie.nextId();
  std::vector<JointMaskPair> pairs;
  std::vector<uint64_t> starts;
  // Slots must arrive in ascending order, which the map provides. With three host ids, two pairs
  // in slot 0 and one in slot 2, starts grows to 0, 2, 2 and the closing loop adds 3; slot 1 is
  // the empty range [2, 2).
  auto append = [&](uint64_t slot, uint32_t pathKey, uint32_t maskIndex) {
    while (starts.size() < slot + 1) starts.push_back(pairs.size());
    pairs.push_back(JointMaskPair{pathKey, maskIndex});
  };
  for (const auto& [hostKey, paths] : data.jointTable) {
    for (const auto& [pathKey, maskIndex] : paths) {
      if (hostKey < kAnyPart && pathKey < kAnyPart) {
        append(hostKey, pathKey, maskIndex);
      } else if (hostKey < kAnyPart && pathKey == kAnyPart) {
        // The key changes here from 0xFFFFFFFE to 0xFFFFFFFF, the value that meant an empty path
        // in the load-phase table. The two cannot mix, because empty-path pairs are dropped, and
        // the pair still sorts last in its slot.
        append(hostKey, kAnyPath, maskIndex);
      } else if (hostKey == kAnyPart && pathKey < kAnyPart) {
        append(hostIds, pathKey, maskIndex);
      }
      // Dropped: an empty host or path, and `*` with `*`.
    }
  }
  while (starts.size() < hostIds + 1) starts.push_back(pairs.size());
  pairs.shrink_to_fit();

  // From here on there are just moves, so a failed allocation earlier leaves the installed tables
  // as they were. An empty load-phase trie leaves its pointer unchanged.
  if (host) hostTrie_ = std::move(host);
  if (path) pathTrie_ = std::move(path);
  pairs_ = std::move(pairs);
  slotStarts_ = std::move(starts);
}

}  // namespace mask
}  // namespace db
}  // namespace um
