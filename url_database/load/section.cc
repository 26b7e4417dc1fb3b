/*
 * Decodes the packed file header into the section table, assembling each integer from single bytes
 * so that host byte order and alignment do not matter. It copies values as stored and rejects
 * nothing, so limits are for the caller to test.
 */
#include "url_database/load/section.h"

namespace um {
namespace db {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

Header Header::Parse(const uint8_t (&bytes)[kFileSize]) {
  Header header;
  header.magic = ReadU32(bytes + 0);
  header.version = ReadU32(bytes + 4);
  // File order of the entries; hash sections have offset and size only.
  struct Entry {
    SectionId id;
    bool hasCount;
  };
  static const Entry kFileOrder[SectionCount] = {
      {CategorySets, true}, {Keywords, true},   {KeywordHashes, false}, {BlackMasks, true},
      {BlackHashes, false}, {WhiteMasks, true}, {WhiteHashes, false},   {CategoryLinks, true},
  };
  // Five 12-byte entries and three 8-byte ones take 84 bytes, so the cursor ends at byte 92.
  const uint8_t* p = bytes + 8;
  for (const Entry& entry : kFileOrder) {
    Section& section = header[entry.id];
    section.offset = ReadU32(p);
    section.size = ReadU32(p + 4);
    if (entry.hasCount) {
      section.count = ReadU32(p + 8);
      p += 12;
    } else {
      section.count = section.size / 8;
      p += 8;
    }
  }
  return header;
}

}  // namespace db
}  // namespace um
