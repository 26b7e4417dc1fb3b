// The in-memory URL and keyword database of one check factory.
//
// Filled from one or more "DOZO" images (Load, one image each) and then
// committed once (Commit), which builds the read-only lookup tables and
// frees the whole load phase. Load failures become LoadResult values: a read
// answering -1 (or a failed Seek or Size) is ReadError, a short read or any
// failed check is BadData, a wrong magic or major version is BadFormat. A
// failed Load keeps what its readers had added; nothing is rolled back.
// db::Error NotAttached (mask engines or their load-phase data missing) and
// every other exception (std::bad_alloc, bad keyword data) pass through.
//
// Fault lines are written to the library's trace sink ("DB Load: ...", at
// Warning) only when a sink is installed.
//
// Not thread-safe while loading: one caller loads and commits. After Commit
// nothing writes to the database; any number of checkers and matchers may
// read it at once.

#ifndef RZK_URL_DATABASE_DB_DATABASE_H_
#define RZK_URL_DATABASE_DB_DATABASE_H_

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "url_database/category/category_sets_load_phase.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/category/set_index_store.h"
#include "url_database/errors.h"
#include "url_database/hash/url_hash_set.h"
#include "url_database/keyword/keyword_trie.h"
#include "url_database/keyword/pattern_list.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/load_result.h"
#include "url_database/mask/url_masks.h"
#include "url_database/readable_file.h"

namespace um {
namespace db {

// The answer of a Load or Commit that failed with db::Error `code`: BadFormat
// and BadData answer as themselves; NotAttached answers 4, which no
// LoadResult names (the check factory reads it as Ok).
LoadResult LoadResultFromError(ErrorCode code);

class Database {
 public:
  static constexpr uint32_t kArenaMinimumChunk = 0x10000;

  // Everything that exists only until Commit. The arena comes first, so it
  // is destroyed last, after every other member has given its blocks back.
  struct LoadPhaseData {
    explicit LoadPhaseData(Database& database);

    LoadArena arena;
    CategorySetsLoadPhase categorySets;
    PatternList keywords;
    mask::URLMasksI::LoadPhaseDataPtr blackMasks;
    mask::URLMasksI::LoadPhaseDataPtr whiteMasks;
    SetIndexStore blackHashes;
    SetIndexStore whiteHashes;
  };

  // `smallReservation` selects the initial capacity of the category-weight
  // arrays (set: 4 pairs and 4 offsets; clear: 8,192 and 4,096).
  explicit Database(bool smallReservation);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Reads one image. flags 0: header only; any other value adds category
  // sets and links, URL hashes and URL masks; LoadKeywords adds keywords.
  // After Commit, a Load with non-zero flags answers BadData.
  LoadResult Load(boost::shared_ptr<ReadableFileI> file, int flags);
  // Builds the final structures and frees the load phase. A second Commit
  // answers BadData.
  LoadResult Commit();

  // The factory attaches both engines right after construction, then has
  // each create its load-phase data (CreateMaskLoadPhaseData).
  void AttachMaskEngines(std::unique_ptr<mask::URLMasksI> black,
                         std::unique_ptr<mask::URLMasksI> white);
  void CreateMaskLoadPhaseData();

  // The load phase, or null once committed.
  LoadPhaseData* loadPhase() { return loadPhase_.get(); }
  bool committed() const { return loadPhase_ == nullptr; }

  const CategoryWeightSets& categoryWeightSets() const { return categoryWeightSets_; }
  const URLHashSet& blackHashes() const { return blackHashes_; }
  const URLHashSet& whiteHashes() const { return whiteHashes_; }
  const mask::URLMasksI* blackMasks() const { return blackMasks_.get(); }
  const mask::URLMasksI* whiteMasks() const { return whiteMasks_.get(); }
  // The keyword automaton and output table; empty until Commit.
  const KeywordTrie& keywordTrie() const { return keywords_; }

  // Throws db::Error BadData, after its Warning line, when the header does
  // not fit an image of `fileSize` bytes. Sums are taken in 64 bits.
  static void CheckHeader(const Header& header, uint32_t fileSize);

 private:
  void DoLoad(ReadableFileI& file, const boost::shared_ptr<ReadableFileI>& share, int flags);
  void DoCommit();
  // Both engines' load-phase data; throws db::Error NotAttached when an
  // engine or its data is missing.
  struct MaskPhase {
    mask::URLMasksI::LoadPhaseData& black;
    mask::URLMasksI::LoadPhaseData& white;
  };
  MaskPhase AttachedMasks(LoadPhaseData& phase) const;
  // The keyword load phase and automaton build.
  void LoadKeywordSection(const Header& header, const boost::shared_ptr<ReadableFileI>& file);
  void CommitKeywords();

  CategoryWeightSets categoryWeightSets_;
  URLHashSet blackHashes_;
  URLHashSet whiteHashes_;
  std::unique_ptr<mask::URLMasksI> blackMasks_;
  std::unique_ptr<mask::URLMasksI> whiteMasks_;
  KeywordTrie keywords_;
  std::unique_ptr<LoadPhaseData> loadPhase_;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_DB_DATABASE_H_