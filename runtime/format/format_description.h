// Text formatting into an exception's DescriptionString.
//
// Every operation appends one padded field under a FormatSpec and answers
// the number of characters appended. Growth failure throws std::bad_alloc
// and leaves the text as it was before the failing piece.
//
// Thread safety: touches only the target text.

#ifndef RZK_RUNTIME_FORMAT_FORMAT_DESCRIPTION_H_
#define RZK_RUNTIME_FORMAT_FORMAT_DESCRIPTION_H_

#include <cstddef>
#include <cstdint>

#include "runtime/format/description_string.h"
#include "runtime/format/format_spec.h"

namespace oru {

// Prefix and text as one field padded to the FormatSpec's width. The fill goes out
// in the C locale's multibyte form; a fill that is not exactly one byte there
// is left out.
size_t FormatPadded(detail::DescriptionString& target, const FormatSpec& spec, const char* text,
                    size_t length, const char* prefix, size_t prefix_length);

// A C string cut at the precision; null is the empty string.
size_t FormatCString(detail::DescriptionString& target, const FormatSpec& spec, const char* text);

// A counted string cut at the precision.
size_t FormatString(detail::DescriptionString& target, const FormatSpec& spec, const char* text,
                    size_t length);

// The value's digits in `base` after the prefix ("0x" or "0" with show base
// when no prefix is given).
size_t FormatUnsigned(detail::DescriptionString& target, const FormatSpec& spec, uint64_t value,
                      uint32_t base, const char* prefix, size_t prefix_length);

// "-" and the magnitude for a negative value in base 10; otherwise the value's
// 32 bits unsigned in the FormatSpec's base.
size_t FormatInt32(detail::DescriptionString& target, const FormatSpec& spec, int32_t value);

}  // namespace oru

#endif  // RZK_RUNTIME_FORMAT_FORMAT_DESCRIPTION_H_
