// Legacy URL masks from the input, loaded through database images,
// committed and matched against URLs from the input.
//
// Input: one byte giving the number of masks the sections declare (low six
// bits), the mask section bytes (NUL-terminated masks; the section may
// declare more masks than it terminates), the line "\n--\n", then URLs one
// per line. The section goes into one image as black masks (all naming one
// set of three pairs) and as white masks, and the image is loaded twice.
// Every line is matched as a URL (host up to the first '/') and as a raw
// host text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/db/database.h"
#include "url_database/mask/legacy/legacy_mask_matcher.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

using um::db::mask::LegacyMaskMatcher;
using um::db::mask::LegacyURLMasks;

void Check(bool condition) {
  if (!condition) std::abort();
}

void MatchOne(LegacyMaskMatcher& matcher, const LegacyURLMasks& black, const LegacyURLMasks& white,
              const um::CanonicalURL& url, bool sameMasks) {
  std::vector<um::easy::URLMatch> matches;
  const bool found = matcher.Match(black, url, matches);
  Check(found == !matcher.ids().empty());
  // Every black mask names the three-pair set, also after a failed load.
  Check(matches.size() == 3 * matcher.ids().size());
  for (size_t i = 0; i < matches.size(); ++i) {
    const uint32_t id = matcher.ids()[i / 3];
    Check(id < black.maskCount());
    Check(matches[i].text == black.MaskText(id));
  }
  std::vector<um::easy::URLMatch> none;
  const bool whiteFound = matcher.Match(white, url, none);
  Check(none.empty());
  if (sameMasks) Check(whiteFound == found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t declared = data[0] & 0x3F;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t separator = input.find("\n--\n");
  const std::string_view section = input.substr(0, separator);
  const std::string_view urls =
      separator == std::string_view::npos ? std::string_view() : input.substr(separator + 4);

  rzk::test::ImageWriter image;
  const uint16_t link = image.AddSet({{1, 10}, {2, 20}, {3, 30}});
  rzk::test::AddRawMaskBytes(image, um::db::BlackMasks, section, declared, link);
  rzk::test::AddRawMaskBytes(image, um::db::WhiteMasks, section, declared);
  const std::string bytes = image.Build();

  um::db::Database db(true);
  db.AttachMaskEngines(std::make_unique<LegacyURLMasks>(), std::make_unique<LegacyURLMasks>());
  db.CreateMaskLoadPhaseData();
  const um::db::LoadResult first = db.Load(rzk::test::MakeFile(bytes), 1);
  const um::db::LoadResult second = db.Load(rzk::test::MakeFile(bytes), 1);
  Check(first == second);
  Check(db.Commit() == um::db::LoadResult::Ok);

  const auto& black = static_cast<const LegacyURLMasks&>(*db.blackMasks());
  const auto& white = static_cast<const LegacyURLMasks&>(*db.whiteMasks());
  // A failed black section stops the load before the white one.
  const bool sameMasks = first == um::db::LoadResult::Ok;
  Check(!sameMasks || black.maskCount() == white.maskCount());
  Check(black.setIndexes().count() == black.maskCount());
  Check(white.setIndexes().count() == 0);

  LegacyMaskMatcher matcher(db.categoryWeightSets());
  size_t start = 0;
  while (start <= urls.size()) {
    size_t end = urls.find('\n', start);
    if (end == std::string_view::npos) end = urls.size();
    const std::string line(urls.substr(start, end - start));
    const size_t slash = line.find('/');
    const size_t hostSize = slash == std::string::npos ? line.size() : slash;
    um::CanonicalURL url;
    url.Build(line.data(), hostSize, line.data() + hostSize, line.size() - hostSize, false);
    MatchOne(matcher, black, white, url, sameMasks);
    um::CanonicalURL raw;
    raw.text = line;
    raw.hostEnd = raw.keyEnd = static_cast<uint32_t>(line.size());
    raw.pathStart = raw.hostEnd;
    MatchOne(matcher, black, white, raw, sameMasks);
    start = end + 1;
  }
  return 0;
}
