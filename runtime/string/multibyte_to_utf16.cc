#include "runtime/string/multibyte_to_utf16.h"

#include <cstring>
#include <cwchar>
#include <typeinfo>

namespace oru::detail {
namespace {

// One character at `text` (of `left` bytes): its code point and byte length.
// Throws std::bad_cast for anything that is not one whole valid character.
std::size_t ConvertOne(const char* text, std::size_t left, char32_t* c) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t used = std::mbrtowc(&wide, text, left, &state);
  // (size_t)-1 invalid, (size_t)-2 incomplete; 0 would be an embedded NUL,
  // which strlen already excluded.
  if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0 ||
      used > left) {
    throw std::bad_cast();
  }
  const auto value = static_cast<std::uint32_t>(wide);
  if (value > 0x10FFFF) throw std::bad_cast();
  *c = static_cast<char32_t>(value);
  return used;
}

}  // namespace

wstring_t MultibyteToUtf16(const char* text) {
  wstring_t result;
  if (text == nullptr) return result;
  const std::size_t length = std::strlen(text);

  std::uint64_t units = 0;
  for (std::size_t at = 0; at < length;) {
    char32_t c;
    at += ConvertOne(text + at, length - at, &c);
    units += c > 0xFFFF ? 2 : 1;
  }
  result.reserve_extra(units);

  // The room is reserved: these appends do not allocate again.
  for (std::size_t at = 0; at < length;) {
    char32_t c;
    at += ConvertOne(text + at, length - at, &c);
    if (c > 0xFFFF) {
      result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(c));
    }
  }
  return result;
}

}  // namespace oru::detail
