// Loads one fuzzed "DOZO" image into a database with legacy mask engines,
// with the keyword flags, and commits it. Any result is fine; a crash, a
// sanitizer report, a leak or a hang is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "tests/support/dozo/memory_file.h"
#include "url_database/database.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  um::db::Database database(false);
  database.AttachMaskEngines(std::make_unique<um::db::mask::LegacyURLMasks>(),
                             std::make_unique<um::db::mask::LegacyURLMasks>());
  database.CreateMaskLoadPhaseData();
  try {
    database.Load(dozo::MakeFile(std::string(reinterpret_cast<const char*>(data), size)),
                  um::db::LoadURLData | um::db::LoadKeywords);
    database.Commit();
  } catch (const std::exception&) {
    // Bad keyword data and memory exhaustion pass through by design.
  }
  return 0;
}
