/*
 * Turns keywords into UTF-16LE records and appends them to a writer's keyword section. AddKeyword
 * converts the text, AddKeywordUnits wraps the units into one record, and both end in
 * AddRawKeywordBytes, where bytes, count and links are updated together.
 */
#include "tests/support/dozo/keyword_section.h"

namespace rzk::test {

std::vector<uint16_t> Utf16Of(std::string_view utf8) {
  std::vector<uint16_t> units;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (lead < 0x80) {
      cp = lead, extra = 0;
    } else if (lead < 0xE0) {
      cp = lead & 0x1F, extra = 1;
    } else if (lead < 0xF0) {
      cp = lead & 0x0F, extra = 2;
    } else {
      cp = lead & 0x07, extra = 3;
    }
    ++i;
    for (size_t k = 0; k < extra && i < utf8.size(); ++k, ++i) {
      // Each continuation byte adds six bits: D0 BA gives 0x10, then 0x10 << 6 | 0x3A = U+043A.
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into the pair D83D DE00.
      cp -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  return units;
}

std::string KeywordRecord(const std::vector<uint16_t>& units) {
  std::string bytes;
  for (uint16_t unit : units) AppendU16(bytes, unit);
  AppendU16(bytes, 0);
  return bytes;
}

void AddKeyword(ImageWriter& writer, std::string_view utf8, uint16_t link) {
  AddKeywordUnits(writer, Utf16Of(utf8), link);
}

void AddKeywordUnits(ImageWriter& writer, const std::vector<uint16_t>& units, uint16_t link) {
  AddRawKeywordBytes(writer, KeywordRecord(units), 1, {link});
}

void AddRawKeywordBytes(ImageWriter& writer, std::string_view bytes, uint32_t declared,
                        const std::vector<uint16_t>& links) {
  ImageWriter::SectionData& section = writer.section(um::db::Keywords);
  section.bytes.append(bytes);
  // The declared count is taken as given and not compared with the bytes or the number of links,
  // so a test can make them disagree.
  section.count += declared;
  section.links.insert(section.links.end(), links.begin(), links.end());
}

}  // namespace rzk::test
