/*
 * Builds a small URL and keyword image in memory and lists URLs to run against it. The sets are
 * added first because the hash, mask and keyword entries refer to them by the 16-bit ids that
 * AddSet returns.
 */
#include "tests/support/engine/legacy_image.h"

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/mask_section.h"

namespace rzk::test {

std::string LegacyTestImage() {
  rzk::test::ImageWriter writer;
  const uint16_t blackSet = writer.AddSet({{5, 100}, {7, 80}, {3, 0}});
  // Passes 5 twice, with 60 and with 90, so the input has a repeated first number.
  const uint16_t mixedSet = writer.AddSet({{5, 60}, {5, 90}, {12, 95}});
  const uint16_t wideSet = writer.AddSet({{200, 255}, {9, 94}});
  const uint16_t casinoSet = writer.AddSet({{9, 96}});
  const uint16_t pokerSet = writer.AddSet({{11, 40}});
  writer.AddWhiteHash("white.example");
  writer.AddBlackHash("black.example", blackSet);
  writer.AddBlackHash("wide.example", wideSet);
  rzk::test::AddBlackMask(writer, "mixed.example", mixedSet);
  rzk::test::AddWhiteMask(writer, "good.example");
  rzk::test::AddKeyword(writer, "casino", casinoSet);
  rzk::test::AddKeyword(writer, "poker*", pokerSet);
  return writer.Build();
}

std::vector<std::string> LegacyTestUrls() {
  return {
      "http://white.example/",
      "http://black.example/index.html",
      "http://mixed.example/a/b?c=d",
      "http://good.example/page",
      "http://unknown.example/",
      "http://wide.example/",
      "http://www.black.example/x",
      "https://another.unknown.example/path/to/resource.html",
  };
}

}  // namespace rzk::test
