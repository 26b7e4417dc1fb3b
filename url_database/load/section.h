// The section table of a "DOZO" image as kept during a load.
//
// The 92-byte file header (all integers little-endian u32) is: magic,
// version, then offset/size/count of the category sets, keywords, keyword
// hashes (no count field), black masks, black hashes (no count), white
// masks, white hashes (no count), and offset/size/count of the category
// links. The loader widens it into eight Sections in SectionId order; the
// count of a hash section is its size / 8.

#ifndef RZK_URL_DATABASE_LOAD_SECTION_H_
#define RZK_URL_DATABASE_LOAD_SECTION_H_

#include <cstdint>

namespace um {
namespace db {

enum SectionId : uint32_t {
  CategorySets = 0,
  Keywords = 1,
  KeywordHashes = 2,
  BlackMasks = 3,
  BlackHashes = 4,
  WhiteMasks = 5,
  WhiteHashes = 6,
  CategoryLinks = 7,
  SectionCount = 8,
};

struct Section {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t count = 0;
};

struct Header {
  static constexpr uint32_t kFileSize = 92;
  static constexpr uint32_t kMagic = 0x42444655;  // file bytes 55 46 44 42
  static constexpr uint32_t kMajorVersion = 1;

  uint32_t magic = 0;
  uint32_t version = 0;
  Section sections[SectionCount];

  Section& operator[](SectionId id) { return sections[id]; }
  const Section& operator[](SectionId id) const { return sections[id]; }

  // Widens the file header; hash-section counts become size / 8.
  static Header Parse(const uint8_t (&bytes)[kFileSize]);
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_SECTION_H_