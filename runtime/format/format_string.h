// Text formatting into framework strings: the narrow oru::string_t (verdict
// texts, response headers, the version text) and, for result codes in
// exception messages, the 16-bit oru::wstring_t.
//
// The same layout rules as the description text (format_description.h).
// Into a 16-bit string the digits and prefixes go as 16-bit units and the
// fill as one unit per position, with no locale conversion (a fill above
// 0xFFFF is left out). Failures are those of the string's growth
// (std::bad_alloc, std::length_error).
//
// Thread safety: touches only the target string.

#ifndef RZK_RUNTIME_FORMAT_FORMAT_STRING_H_
#define RZK_RUNTIME_FORMAT_FORMAT_STRING_H_

#include <cstddef>
#include <cstdint>

#include "runtime/format/format_spec.h"
#include "runtime/string/basic_string.h"

namespace oru {

size_t FormatPadded(string_t& target, const FormatSpec& spec, const char* text, size_t length,
                    const char* prefix, size_t prefix_length);
size_t FormatCString(string_t& target, const FormatSpec& spec, const char* text);
size_t FormatString(string_t& target, const FormatSpec& spec, const char* text, size_t length);
size_t FormatUnsigned(string_t& target, const FormatSpec& spec, uint64_t value, uint32_t base,
                      const char* prefix, size_t prefix_length);
size_t FormatInt8(string_t& target, const FormatSpec& spec, int8_t value);

size_t FormatInt32(wstring_t& target, const FormatSpec& spec, int32_t value);

}  // namespace oru

#endif  // RZK_RUNTIME_FORMAT_FORMAT_STRING_H_
