// Conversion of one keyword record (UTF-16LE) into pattern bytes.
#include <cstdint>
#include <vector>

#include "url_database/keyword/keyword_trie.h"

namespace um::db {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMarker = '*';

uint32_t Unit(const uint8_t* units, size_t i) {
  return static_cast<uint32_t>(units[2 * i]) | (static_cast<uint32_t>(units[2 * i + 1]) << 8);
}

// Appends each UTF-8 byte as its own 32-bit element, so 0x20AC becomes the three elements 0xE2,
// 0x82, 0xAC.
void PutUtf8(uint32_t cp, std::vector<uint32_t>& out) {
  if (cp < 0x80) {
    out.push_back(cp);
  } else if (cp < 0x800) {
    out.push_back(0xC0 | (cp >> 6));
    out.push_back(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out.push_back(0xE0 | (cp >> 12));
    out.push_back(0x80 | ((cp >> 6) & 0x3F));
    out.push_back(0x80 | (cp & 0x3F));
  } else {
    out.push_back(0xF0 | (cp >> 18));
    out.push_back(0x80 | ((cp >> 12) & 0x3F));
    out.push_back(0x80 | ((cp >> 6) & 0x3F));
    out.push_back(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void KeywordTrie::ConvertKeyword(const uint8_t* units, size_t count, std::vector<uint32_t>& buffer,
                                 bool& leading, bool& trailing) {
  buffer.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t unit = Unit(units, i);
    uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner becomes one replacement character and the loop goes on
      // with the next unit, so bad UTF-16 never rejects a record.
      cp = kReplacement;  // unless it opens a well-formed pair
      if (unit <= 0xDBFF && i + 1 < count) {
        const uint32_t low = Unit(units, i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of
          // i consumes the low half.
          cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    PutUtf8(cp, buffer);
  }
  // An empty record returns with both flags as the caller set them.
  if (buffer.empty()) return;
  leading = buffer.front() == kMarker;
  trailing = buffer.back() == kMarker;
  // For a lone "*" both flags are true and this pop empties the buffer, hence the check before the
  // erase below.
  if (trailing) buffer.pop_back();
  if (leading && !buffer.empty()) buffer.erase(buffer.begin());
}

}  // namespace um::db
