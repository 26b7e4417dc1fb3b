// AnyValue: a self-describing value (the value of an exception property):
// its type view, a malloc'd buffer of view-size bytes, and its type tag.
// The AnyValue owns its data buffer until DestroyAnyValue.

#ifndef RZK_RUNTIME_VALUE_ANY_VALUE_H_
#define RZK_RUNTIME_VALUE_ANY_VALUE_H_

#include <cstdint>

#include "runtime/value/type_descriptor.h"

namespace oru::detail {

struct AnyValue {
  TypeView view;
  void* data;    // null when there is none
  uint32_t tag;  // for a primitive value its kind
};

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_ANY_VALUE_H_
