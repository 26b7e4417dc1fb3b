/*
 * Merges the category-weight sets of the loaded images into one pair array without repeats, with
 * an offset array marking where each set ends. For each image the sections are copied and checked,
 * every set gets a unique index written over its first bytes, and the links are checked against a
 * bitmap of set starts. The set check must come first, because the indexes overwrite the counts it
 * walks by. The pair and offset arrays grow from image to image, while the section copies are
 * replaced; Commit trims the arrays and drops the search tree.
 */
#include "url_database/category/category_weight_sets.h"

#include <algorithm>
#include <cstring>

#include "url_database/category/category_sets_load_phase.h"
#include "url_database/errors.h"
#include "url_database/load/file_reader.h"
#include "url_database/load/load_message.h"

namespace um {
namespace db {

CategoryWeightSets::CategoryWeightSets(bool smallReservation) {
  pairs_.reserve(smallReservation ? 4 : 8192);
  offsets_.reserve(smallReservation ? 4 : 4096);
  // With this leading 0, set i spans offsets i to i + 1, and the number of sets is the array's
  // size less one.
  offsets_.push_back(0);
}

void CategoryWeightSets::LoadSection(const Header& header,
                                     const boost::shared_ptr<ReadableFileI>& file,
                                     CategorySetsLoadPhase& phase) {
  const uint8_t* end = ReadSection(header, *file, phase);
  // Without sets the bitmap stays unfilled, but CheckLinks then rejects any link, as every offset
  // is >= 0.
  if (end != nullptr) AssignUniqueIndexes(end, phase);
  CheckLinks(header, phase);
}

const uint8_t* CategoryWeightSets::ReadSection(const Header& header, ReadableFileI& file,
                                               CategorySetsLoadPhase& phase) {
  const Section& sets = header[CategorySets];
  const Section& links = header[CategoryLinks];
  const uint64_t need =
      uint64_t{sets.size} + CategorySetsLoadPhase::BitmapBytes(sets.size) + links.size;
  LoadArena::Block* block = phase.sectionBlock_;
  if (block == nullptr || block->UsableSize() < need) {
    // Allocated before the old block is released, so a failed allocation leaves the phase with its
    // old block.
    LoadArena::Block* fresh = phase.arena_.AllocateBestFit(need);
    if (block != nullptr) {
      LoadArena::BlockList::Unlink(block);
      phase.arena_.Release(block);
    }
    phase.sectionBlock_ = fresh;
  }
  // Set before the reads because linkCopy() is computed from it. The link size stays 0 until both
  // reads succeed, so a failed read leaves no links to view.
  phase.setSize_ = sets.size;
  phase.linkBytes_ = 0;
  uint8_t* copy = phase.setCopy();
  ReadExactly(file, sets.offset, copy, sets.size);
  ReadExactly(file, links.offset, phase.linkCopy(), links.size);
  phase.linkBytes_ = links.size;
  if (sets.size == 0) return nullptr;
  return CheckSets(copy, sets.size, sets.count);
}

// A set is a count byte n and n two-byte pairs, so counts 1 and 2 take 3 and 5 bytes. Since n is
// at least 1, each set has room for a three-byte index. Bytes after the last declared set are
// ignored.
const uint8_t* CategoryWeightSets::CheckSets(const uint8_t* copy, uint32_t setSize,
                                             uint32_t declaredCount) {
  uint32_t b = 0;
  for (uint32_t k = 0; k < declaredCount; ++k) {
    const uint32_t n = copy[b];
    if (n == 0) {
      FailBadData("DB Load: The category set ", k, " at offset of ", b, " is empty!");
    }
    const uint32_t length = 2 * n + 1;
    const uint32_t left = setSize - b;
    const bool last = k + 1 == declaredCount;
    // Only the last set may end exactly at the section's end; after any other, the next count
    // would be read past it.
    if (length > left || (length == left && !last)) {
      FailBadData("DB Load: The category set ", k, " at offset of ", b, " is out of range of ",
                  declaredCount);
    }
    b += length;
  }
  return copy + b;
}

void CategoryWeightSets::AssignUniqueIndexes(const uint8_t* end, CategorySetsLoadPhase& phase) {
  uint8_t* copy = phase.setCopy();
  std::memset(phase.bitmap(), 0, CategorySetsLoadPhase::BitmapBytes(phase.setSize_));
  for (uint8_t* s = copy; s < end;) {
    const uint32_t n = s[0];
    // Worked out now, because StoreSetIndex overwrites the count.
    uint8_t* next = s + 1 + 2 * n;
    const size_t before = pairs_.size();
    uint32_t index;
    try {
      const auto* first = reinterpret_cast<const CategoryWeightPair*>(s + 1);
      pairs_.insert(pairs_.end(), first, first + n);
      // Sorted so that the same pairs in another order make the same set, and in the order the
      // tree compares by. Repeated pairs are kept.
      std::sort(pairs_.begin() + before, pairs_.end(),
                [](const CategoryWeightPair& a, const CategoryWeightPair& b) {
                  return a.category != b.category ? a.category < b.category : a.weight < b.weight;
                });
      CategorySetsLoadPhase::SetNode* hint;
      const int64_t existing =
          phase.FindSet(static_cast<uint32_t>(before), static_cast<uint32_t>(pairs_.size()), &hint);
      if (existing >= 0) {
        // A known set: its trial copy at the end of the array is dropped.
        pairs_.resize(before);
        index = static_cast<uint32_t>(existing);
      } else {
        // The steps that may run out of memory come before the tree is changed.
        CategorySetsLoadPhase::SetNode* node = phase.CarveNode();
        index = static_cast<uint32_t>(offsets_.size() - 1);
        offsets_.push_back(static_cast<uint32_t>(pairs_.size()));
        phase.InsertBefore(hint, node, index);
      }
    } catch (...) {
      // Memory ran out: keep the pair array in step with the offsets.
      pairs_.resize(std::min(pairs_.size(), size_t{offsets_.back()}));
      throw;
    }
    // Marks the set's start: offset 10 is bit 2 of byte 1.
    const uint32_t offset = static_cast<uint32_t>(s - copy);
    phase.bitmap()[offset / 8] |= static_cast<uint8_t>(1u << (offset % 8));
    StoreSetIndex(index, s);
    s = next;
  }
}

void CategoryWeightSets::StoreSetIndex(uint32_t index, uint8_t* place) {
  // Just three bytes are stored: 70000 (0x11170) becomes 0x70, 0x11, 0x01.
  if (index > kMaxSetIndex) FailBadData("DB Load: Too many category-weight sets!");
  place[0] = static_cast<uint8_t>(index);
  place[1] = static_cast<uint8_t>(index >> 8);
  place[2] = static_cast<uint8_t>(index >> 16);
}

void CategoryWeightSets::CheckLinks(const Header& header, CategorySetsLoadPhase& phase) {
  const uint64_t linkCount = header[CategoryLinks].size / 2;
  const uint64_t required = uint64_t{header[Keywords].count} + header[KeywordHashes].count +
                            header[BlackMasks].count + header[BlackHashes].count;
  if (linkCount < required) FailBadData("DB Load: the number of category links is invalid");
  const uint8_t* links = phase.linkCopy();
  const uint8_t* bitmap = phase.bitmap();
  const uint32_t setSize = phase.setSize_;
  for (uint64_t i = 0; i < linkCount; ++i) {
    const uint32_t v = links[2 * i] | links[2 * i + 1] << 8;
    // The range test comes first to keep the bitmap lookup inside the bitmap.
    if (v >= setSize || (bitmap[v / 8] & (1u << (v % 8))) == 0) {
      FailBadData("DB Load: the category link ", 2 * (i + 1), " is broken");
    }
  }
  ComputeLinkBases(header, phase);
}

// Links lie in the order keywords, keyword hashes, black masks, black hashes. With counts 3, 2 and
// 4 for the first three, black masks begin at byte 10 and black hashes at 18.
void CategoryWeightSets::ComputeLinkBases(const Header& header, CategorySetsLoadPhase& phase) {
  LinkBases& bases = phase.linkBases_;
  bases.keywords = 0;
  bases.blackMasks = 2 * (uint64_t{header[Keywords].count} + header[KeywordHashes].count);
  bases.blackHashes = bases.blackMasks + 2 * uint64_t{header[BlackMasks].count};
}

bool CategoryWeightSets::IsWasteful(uint32_t usedBytes, uint32_t capacityBytes) {
  if (usedBytes == 0) return capacityBytes != 0;
  const uint32_t spare = capacityBytes - usedBytes;
  // Dividing first avoids overflow: 20000 used bytes allow 6000 spare. The capacity must not be
  // below the used size, or `spare` wraps.
  return spare > 4095 && spare > (usedBytes / 100) * 30;
}

CategoryWeightSets::ShrinkChoice CategoryWeightSets::ChooseShrink(uint32_t pairsUsed,
                                                                  uint32_t pairsCapacity,
                                                                  uint32_t offsetsUsed,
                                                                  uint32_t offsetsCapacity) {
  ShrinkChoice choice{IsWasteful(pairsUsed, pairsCapacity),
                      IsWasteful(offsetsUsed, offsetsCapacity)};
  // Two arrays may each pass and still waste too much together: 8000 of 12000 bytes used in both
  // leaves 4000 spare each, but 8000 in all, above the joint limit of 4800.
  if (!choice.pairs && !choice.offsets &&
      IsWasteful(pairsUsed + offsetsUsed, pairsCapacity + offsetsCapacity)) {
    choice.pairs = choice.offsets = true;
  }
  return choice;
}

namespace {

template <class T>
void ShrinkToSize(std::vector<T>& array) {
  // The copy is sized to its contents, and the old storage goes with the temporary; both exist for
  // a moment.
  std::vector<T>(array.begin(), array.end()).swap(array);
}

}  // namespace

void CategoryWeightSets::Commit(CategorySetsLoadPhase& phase) {
  const ShrinkChoice choice =
      ChooseShrink(static_cast<uint32_t>(pairs_.size() * sizeof(CategoryWeightPair)),
                   static_cast<uint32_t>(pairs_.capacity() * sizeof(CategoryWeightPair)),
                   static_cast<uint32_t>(offsets_.size() * sizeof(uint32_t)),
                   static_cast<uint32_t>(offsets_.capacity() * sizeof(uint32_t)));
  if (choice.pairs) ShrinkToSize(pairs_);
  if (choice.offsets) ShrinkToSize(offsets_);
  // Must follow the last LoadSection: without the tree, later sets would no longer be matched with
  // earlier ones.
  phase.DropTree();
}

}  // namespace db
}  // namespace um
