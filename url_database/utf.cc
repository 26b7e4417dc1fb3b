#include "url_database/utf.h"

namespace um {

size_t UTF32ToUTF8(const uint32_t* src, size_t count, char* dst, size_t dstSize) {
  if (src == nullptr || count == 0 || (dst != nullptr && dstSize == 0)) return 0;
  static const uint8_t kLeadMarker[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t value = src[i];
    if ((value >= 0xD800 && value <= 0xDFFF) || value >= 0x80000000u) return 0;
    const size_t length = value < 0x80        ? 1
                          : value < 0x800     ? 2
                          : value < 0x10000   ? 3
                          : value < 0x200000  ? 4
                          : value < 0x4000000 ? 5
                                              : 6;
    if (dst != nullptr) {
      if (dstSize - total < length) return 0;
      uint8_t* out = reinterpret_cast<uint8_t*>(dst) + total;
      uint32_t rest = value;
      for (size_t k = length - 1; k > 0; --k) {
        out[k] = static_cast<uint8_t>(0x80 | (rest & 0x3F));
        rest >>= 6;
      }
      out[0] = static_cast<uint8_t>(kLeadMarker[length] | rest);
    }
    total += length;
  }
  return total;
}

}  // namespace um
