// Destruction of values described by type descriptors.
//
// Every operation destroys in place and never throws. A value, element,
// field or inner value whose flags have kTypeNoDestroy is not walked.
// Thread safety: the walk keeps no state; any thread may destroy the values
// it owns.

#ifndef RZK_RUNTIME_VALUE_VALUE_DESTROY_H_
#define RZK_RUNTIME_VALUE_VALUE_DESTROY_H_

#include <cstdint>

#include "runtime/value/any_value.h"
#include "runtime/value/type_descriptor.h"

namespace oru::detail {

// Destroys one value of the view's type at `value`. A vector value's
// elements are destroyed (last first) before its storage is given back.
void DestroyValue(const TypeView& view, void* value) noexcept;

// Destroys the elements of [begin, end), `stride` bytes apart, last first.
void DestroyArray(const TypeView& element, uint64_t stride, void* begin, void* end) noexcept;

// Destroys a range of one primitive kind, last first (strings and AnyValues;
// other kinds need nothing).
void DestroyPrimitiveArray(uint8_t kind, uint64_t stride, void* begin, void* end) noexcept;

// Destroys the fields of a structure that need it, in list order.
void DestroyFields(const TypeRecord* const* references, DescriptorBlock fields,
                   void* structure) noexcept;

// The first list's fields, then the second's.
void DestroyFieldLists(const TypeRecord* const* references, DescriptorBlock first,
                       DescriptorBlock second, void* structure) noexcept;

// Destroys the value (unless its flags have kTypeNoDestroy) and frees the
// data buffer; data becomes null. View and tag are left as they are.
void DestroyAnyValue(AnyValue& value) noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_VALUE_DESTROY_H_
