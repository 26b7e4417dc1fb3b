// One entry of an exception's property bag: an inline name and a
// self-describing value.
//
// The name takes 32 bytes: up to 31 characters, byte 31 holding 31 minus the
// length (so it is not NUL-terminated at 31 characters).

#ifndef RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTY_H_
#define RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTY_H_

#include <cstddef>
#include <cstdint>

#include "runtime/value/any_value.h"

namespace oru::detail {

inline constexpr size_t kPropertyNameBytes = 32;
inline constexpr size_t kMaxPropertyNameLength = kPropertyNameBytes - 1;

struct ExceptionProperty {
  char name[kPropertyNameBytes];
  AnyValue value;
};

// The length of a property's inline name.
inline size_t PropertyNameLength(const char (&name)[kPropertyNameBytes]) {
  const uint8_t left = static_cast<uint8_t>(name[kMaxPropertyNameLength]);
  return left > kMaxPropertyNameLength ? 0 : kMaxPropertyNameLength - left;
}

// True when the inline name and the text have the same length and bytes.
bool PropertyNameEquals(const char (&name)[kPropertyNameBytes], const char* text, size_t length);

// The first entry of [begin, end) with the given name, or null.
const ExceptionProperty* FindProperty(const ExceptionProperty* begin, const ExceptionProperty* end,
                                      const char* name, size_t length);

}  // namespace oru::detail

#endif  // RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTY_H_
