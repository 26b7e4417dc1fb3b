/*
 * Records what a loader does with its mask engines. Sections and set indexes gather in the
 * load-phase data first, and Commit copies them into the engine's public members, so a test can
 * tell what was loaded from what was committed. The load-phase data must exist before a load or
 * commit, which is why attaching also creates it.
 */
#include "tests/support/dozo/recording_url_masks.h"

#include <boost/make_shared.hpp>

#include "url_database/category/category_link_view.h"
#include "url_database/db/database.h"

namespace rzk::test {

void RecordingURLMasks::CreateLoadPhaseData(um::db::LoadArena& /*arena*/, LoadPhaseDataPtr& slot) {
  ++createCalls;
  slot = boost::make_shared<Data>();
}

void RecordingURLMasks::LoadMasks(const um::db::Section& section,
                                  const boost::shared_ptr<um::ReadableFileI>&,
                                  LoadPhaseData& data) {
  ++loadCalls;
  static_cast<Data&>(data).sections.push_back(section);
}

void RecordingURLMasks::LoadMasksWithCategories(const um::db::Section& section,
                                                const boost::shared_ptr<um::ReadableFileI>& file,
                                                LoadPhaseData& data,
                                                const um::db::CategoryLinkView& links) {
  // An empty section has no links looked up, even if its count is not zero.
  if (section.size != 0) {
    for (uint32_t k = 0; k < section.count; ++k)
      static_cast<Data&>(data).setIndexes.push_back(links.SetIndex(k));
  }
  // Going through LoadMasks makes loadCalls count both kinds of load.
  LoadMasks(section, file, data);
}

void RecordingURLMasks::Commit(LoadPhaseData& data) {
  ++commitCalls;
  committedSections = static_cast<Data&>(data).sections;
  committedSetIndexes = static_cast<Data&>(data).setIndexes;
}

RecordingEngines AttachRecordingEngines(um::db::Database& database) {
  auto black = std::make_unique<RecordingURLMasks>();
  auto white = std::make_unique<RecordingURLMasks>();
  // The raw pointers are taken before the moves below empty the unique_ptrs.
  RecordingEngines engines{black.get(), white.get()};
  database.AttachMaskEngines(std::move(black), std::move(white));
  database.CreateMaskLoadPhaseData();
  return engines;
}

}  // namespace rzk::test
