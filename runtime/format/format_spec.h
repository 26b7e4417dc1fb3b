// FormatSpec: how one field of text formatting is laid out.
//
// A plain value filled by the caller for each text; the formatting keeps no
// state between calls.

#ifndef RZK_RUNTIME_FORMAT_FORMAT_SPEC_H_
#define RZK_RUNTIME_FORMAT_FORMAT_SPEC_H_

#include <cstdint>

namespace oru {

struct FormatSpec {
  // Minimum field width; 0 for none.
  uint32_t width = 0;
  // Number base, 2 to 36 (above 36 is taken as 36, below 2 as 10).
  uint32_t base = 10;
  // Most characters taken from a string; negative for no limit.
  int32_t precision = -1;
  // Positive: fill before the field; 0: between prefix and digits;
  // negative: after the field.
  int32_t alignment = 1;
  // The padding character.
  wchar_t fill = L' ';
  // With no prefix given: "0x" before base-16 numbers, "0" before base-8.
  uint8_t showBase = 0;
};

// `width` zero-padded hexadecimal digits; 32-bit property values take 8.
inline FormatSpec HexFieldSpec(uint32_t width) {
  FormatSpec spec;
  spec.width = width;
  spec.base = 16;
  spec.fill = L'0';
  return spec;
}

}  // namespace oru

#endif  // RZK_RUNTIME_FORMAT_FORMAT_SPEC_H_
