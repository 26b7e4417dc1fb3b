// Formatting of one exception property into a description text:
// name "=" value, the value by its type tag: 20 and 21 as "0x" and 8 hex
// digits, 22 and 23 as "0x" and 16, 7 (narrow string) as its text, any other
// as "<typeid=" tag ">".
//
// The value is copied for the formatting (and the copy destroyed after), so
// that formatting never reads the property's own buffer while a custom
// value could change it. Throws std::bad_alloc; nothing stays allocated.

#ifndef RZK_RUNTIME_FORMAT_FORMAT_PROPERTY_H_
#define RZK_RUNTIME_FORMAT_FORMAT_PROPERTY_H_

#include <cstddef>

#include "runtime/exception/exception_property.h"
#include "runtime/format/description_string.h"
#include "runtime/format/format_spec.h"

namespace oru {

namespace detail {

struct FormatContext {
  DescriptionString* target;
  FormatSpec spec;
};

}  // namespace detail

size_t FormatProperty(detail::FormatContext& context, const detail::ExceptionProperty& property);

}  // namespace oru

#endif  // RZK_RUNTIME_FORMAT_FORMAT_PROPERTY_H_
