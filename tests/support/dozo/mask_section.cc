/*
 * Appends masks to an image's sections, raising the declared count with the bytes and, for black
 * masks, the links.
 */
#include "tests/support/dozo/mask_section.h"

namespace rzk::test {

void AddBlackMask(ImageWriter& image, std::string_view mask, uint16_t link) {
  ImageWriter::SectionData& section = image.section(um::db::BlackMasks);
  section.bytes.append(mask);
  section.bytes.push_back('\0');
  ++section.count;
  section.links.push_back(link);
}

void AddWhiteMask(ImageWriter& image, std::string_view mask) {
  ImageWriter::SectionData& section = image.section(um::db::WhiteMasks);
  section.bytes.append(mask);
  section.bytes.push_back('\0');
  ++section.count;
}

void AddRawMaskBytes(ImageWriter& image, SectionId id, std::string_view bytes, uint32_t declared,
                     uint16_t link) {
  ImageWriter::SectionData& section = image.section(id);
  section.bytes.append(bytes);
  // Only the count and links follow `declared`; the bytes are not scanned. With 3 declared, "a"
  // raises the count by 3 and adds three links.
  section.count += declared;
  if (id == um::db::BlackMasks) section.links.insert(section.links.end(), declared, link);
}

}  // namespace rzk::test
