// Conversion of a C string in the process's current multibyte encoding (the
// host's locale; the module never sets one) to a 16-bit framework string.

#ifndef RZK_RUNTIME_STRING_MULTIBYTE_TO_UTF16_H_
#define RZK_RUNTIME_STRING_MULTIBYTE_TO_UTF16_H_

#include "runtime/string/basic_string.h"

namespace oru::detail {

// A new string without allocator. Characters above U+FFFF become surrogate
// pairs; a null pointer gives the empty string. A byte sequence that does not
// convert, or a character above U+10FFFF, throws std::bad_cast.
wstring_t MultibyteToUtf16(const char* text);

}  // namespace oru::detail

#endif  // RZK_RUNTIME_STRING_MULTIBYTE_TO_UTF16_H_
