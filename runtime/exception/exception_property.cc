/*
 * Compares and finds property names, whose last byte stores the unused characters instead of the
 * length.
 */
#include "runtime/exception/exception_property.h"

#include <cstring>

namespace oru::detail {

bool PropertyNameEquals(const char (&name)[kPropertyNameBytes], const char* text, size_t length) {
  const uint8_t left = static_cast<uint8_t>(name[kMaxPropertyNameLength]);
  // A larger byte is no valid count and would make the subtraction below wrap. A byte of 21 gives
  // length 31 - 21 = 10.
  if (left > kMaxPropertyNameLength) return false;
  return kMaxPropertyNameLength - left == length && std::memcmp(name, text, length) == 0;
}

const ExceptionProperty* FindProperty(const ExceptionProperty* begin, const ExceptionProperty* end,
                                      const char* name, size_t length) {
  for (const ExceptionProperty* entry = begin; entry != end; ++entry) {
    if (PropertyNameEquals(entry->name, name, length)) return entry;
  }
  return nullptr;
}

}  // namespace oru::detail
