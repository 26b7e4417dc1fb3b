#include "url_database/mask/legacy/mask_symbols.h"

namespace um {
namespace db {
namespace mask {

void ParseMask(const uint8_t* begin, const uint8_t* end, std::vector<Symbol>* symbols) {
  symbols->clear();
  for (const uint8_t* p = begin; p != end;) {
    const uint8_t byte = *p++;
    if (byte == '\\') {
      // A trailing backslash stands for itself.
      symbols->push_back(p != end ? *p++ : static_cast<Symbol>('\\'));
    } else if (byte == '*') {
      if (symbols->empty() || symbols->back() != kAnyRun) symbols->push_back(kAnyRun);
    } else if (byte == '?') {
      // '*?' means the same as '?*'; storing the latter keeps every `*`
      // followed by a literal or the end.
      if (!symbols->empty() && symbols->back() == kAnyRun) {
        symbols->back() = kAnyByte;
        symbols->push_back(kAnyRun);
      } else {
        symbols->push_back(kAnyByte);
      }
    } else {
      symbols->push_back(byte);
    }
  }
}

bool IsHostOnlyMask(const Symbol* begin, const Symbol* end) {
  if (begin == end) return false;
  size_t dots = 0;
  size_t runs = 0;
  for (const Symbol* s = begin; s != end; ++s) {
    if (*s == '/' || *s == kAnyByte) return false;
    if (*s == '.') ++dots;
    if (*s == kAnyRun) ++runs;
  }
  return dots >= 2 && runs <= 2;
}

}  // namespace mask
}  // namespace db
}  // namespace um
