// A mask engine for loader tests: it reads nothing from its sections, but
// records every call and, for black sections, the unique-set index that
// each mask's link names. Stands in for the real engines where a test is
// about the loader, not the masks.

#ifndef RZK_TESTS_SUPPORT_DOZO_RECORDING_URL_MASKS_H_
#define RZK_TESTS_SUPPORT_DOZO_RECORDING_URL_MASKS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "url_database/load/section.h"
#include "url_database/mask/url_masks.h"

namespace um {
namespace db {
class Database;
}
}  // namespace um

namespace rzk::test {

class RecordingURLMasks : public um::db::mask::URLMasksI {
 public:
  struct Data : LoadPhaseData {
    std::vector<um::db::Section> sections;  // every section handed over
    std::vector<uint32_t> setIndexes;       // black masks' sets, in order
  };

  void CreateLoadPhaseData(um::db::LoadArena& arena, LoadPhaseDataPtr& slot) override;
  void LoadMasks(const um::db::Section& section, const boost::shared_ptr<um::ReadableFileI>& file,
                 LoadPhaseData& data) override;
  void LoadMasksWithCategories(const um::db::Section& section,
                               const boost::shared_ptr<um::ReadableFileI>& file,
                               LoadPhaseData& data, const um::db::CategoryLinkView& links) override;
  void Commit(LoadPhaseData& data) override;

  int createCalls = 0;
  int loadCalls = 0;
  int commitCalls = 0;
  // Copied from the load-phase data at commit.
  std::vector<um::db::Section> committedSections;
  std::vector<uint32_t> committedSetIndexes;
};

// Attaches two recording engines to `database` and has them create their
// load-phase data; answers them (owned by the database).
struct RecordingEngines {
  RecordingURLMasks* black;
  RecordingURLMasks* white;
};
RecordingEngines AttachRecordingEngines(um::db::Database& database);

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_RECORDING_URL_MASKS_H_