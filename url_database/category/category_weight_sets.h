// Category-weight sets: the database's table of distinct (category, weight)
// pair sequences, each named by a 24-bit unique-set index, and the reading
// and checking of an image's category-set and category-link sections.
//
// Category-set section: `count` sets back to back, each a byte n (1..255)
// and n (category, weight) byte pairs. Category-link section: u16 links, each
// the byte offset of a set start; one per keyword, keyword hash, black mask
// and black hash, in that order.
//
// Within a unique set the pairs are sorted by category, then weight; no two
// unique sets hold the same sequence; indexes are given in the order in which
// distinct sequences are first met, across every image of the database.
//
// Loading runs on one thread. After Commit the table is only read, by any
// number of checkers and matchers at once.

#ifndef RZK_URL_DATABASE_CATEGORY_CATEGORY_WEIGHT_SETS_H_
#define RZK_URL_DATABASE_CATEGORY_CATEGORY_WEIGHT_SETS_H_

#include <cstdint>
#include <span>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "url_database/load/section.h"
#include "url_database/readable_file.h"

namespace um {
namespace db {

class CategorySetsLoadPhase;

struct CategoryWeightPair {
  uint8_t category;
  uint8_t weight;
};
static_assert(sizeof(CategoryWeightPair) == 2, "pairs are two bytes");

class CategoryWeightSets {
 public:
  static constexpr uint32_t kMaxSetIndex = 0xFFFFFF;

  // Reserves 4 pairs and 4 offsets when `smallReservation`, else 8,192 pairs
  // and 4,096 offsets; then stores the leading offset 0.
  explicit CategoryWeightSets(bool smallReservation);

  // Reads the current image's category sets and links into `phase`, assigns
  // unique-set indexes, checks every link and sets the link bases. Throws
  // intl::FileIOError for reads, db::Error BadData (after a Warning line) for
  // a bad section, std::bad_alloc. Sets added before a failure stay.
  void LoadSection(const Header& header, const boost::shared_ptr<ReadableFileI>& file,
                   CategorySetsLoadPhase& phase);

  // The unique-set index written over the set start at `link` of a section
  // copy whose indexes have been assigned.
  static uint32_t ResolveLink(const uint8_t* sectionCopy, uint16_t link) {
    const uint8_t* s = sectionCopy + link;
    return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
           static_cast<uint32_t>(s[2]) << 16;
  }

  // The pairs of unique set `index` in stored order; empty when there is no
  // such set.
  std::span<const CategoryWeightPair> PairsOf(uint32_t index) const {
    if (index >= setCount()) return {};
    return std::span<const CategoryWeightPair>(pairs_.data() + offsets_[index],
                                               offsets_[index + 1] - offsets_[index]);
  }

  uint32_t setCount() const { return static_cast<uint32_t>(offsets_.size() - 1); }
  const std::vector<CategoryWeightPair>& pairs() const { return pairs_; }
  const std::vector<uint32_t>& offsets() const { return offsets_; }

  // Gives spare capacity back and drops the unique-set tree.
  void Commit(CategorySetsLoadPhase& phase);

  // Spare capacity is significant when the array is unused but allocated, or
  // when more than 4,095 bytes and more than 30 per cent are spare (bytes
  // counted modulo 2^32).
  static bool IsWasteful(uint32_t usedBytes, uint32_t capacityBytes);
  struct ShrinkChoice {
    bool pairs;
    bool offsets;
  };
  static ShrinkChoice ChooseShrink(uint32_t pairsUsed, uint32_t pairsCapacity, uint32_t offsetsUsed,
                                   uint32_t offsetsCapacity);

  // Steps of LoadSection, exposed for the readers' tests.
  // Copies the sections into the phase's block; answers the end of the last
  // declared set in the copy, or null when the set section is empty.
  const uint8_t* ReadSection(const Header& header, ReadableFileI& file,
                             CategorySetsLoadPhase& phase);
  // Checks the declared sets of a copy; answers the end of the last one.
  static const uint8_t* CheckSets(const uint8_t* copy, uint32_t setSize, uint32_t declaredCount);
  void AssignUniqueIndexes(const uint8_t* end, CategorySetsLoadPhase& phase);
  static void StoreSetIndex(uint32_t index, uint8_t* place);
  static void CheckLinks(const Header& header, CategorySetsLoadPhase& phase);
  static void ComputeLinkBases(const Header& header, CategorySetsLoadPhase& phase);

 private:
  friend class CategorySetsLoadPhase;

  std::vector<CategoryWeightPair> pairs_;
  std::vector<uint32_t> offsets_;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_CATEGORY_CATEGORY_WEIGHT_SETS_H_