#include "url_database/mask/legacy/pattern_record.h"

#include <algorithm>
#include <cstring>

namespace um {
namespace db {
namespace mask {

int ComparePatterns(const PatternRecord& a, const PatternRecord& b) {
  const uint32_t lengthA = a.length();
  const uint32_t lengthB = b.length();
  const uint32_t common = std::min(lengthA, lengthB);
  if (!a.escaped() && !b.escaped()) {
    // Wildcards are stored as 1 and 2, below every literal byte, so the
    // stored bytes order like the codes.
    const int order =
        common == 0 ? 0 : std::memcmp(a.symbols + a.head(), b.symbols + b.head(), common);
    if (order != 0) return order < 0 ? -1 : 1;
  } else {
    for (uint32_t i = 0; i < common; ++i) {
      const uint32_t codeA = a.CodeAt(i);
      const uint32_t codeB = b.CodeAt(i);
      if (codeA != codeB) return codeA < codeB ? -1 : 1;
    }
  }
  if (lengthA == lengthB) return 0;
  return lengthA < lengthB ? -1 : 1;
}

}  // namespace mask
}  // namespace db
}  // namespace um
