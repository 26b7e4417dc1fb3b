// The handler object of a Custom value: entry 4 of the reference table of a
// descriptor whose body uses TypeCode::Custom. Its operation table is, in
// order: copy-construct, move-construct (not used by the value runtime) and
// destroy.
//
// Handlers live in constant data for the life of the program and must
// accept calls from any thread. Destroy must not throw; Copy may.

#ifndef RZK_RUNTIME_VALUE_CUSTOM_TYPE_HANDLER_H_
#define RZK_RUNTIME_VALUE_CUSTOM_TYPE_HANDLER_H_

#include "runtime/value/type_descriptor.h"

namespace oru::detail {

class CustomTypeHandler {
 public:
  // Constructs at `destination` a copy of the value at `source`.
  virtual void Copy(void* destination, const void* source) const = 0;
  // Constructs at `destination` the value moved out of `source`.
  virtual void Move(void* destination, void* source) const = 0;
  // Destroys the value at `value`.
  virtual void Destroy(void* value) const noexcept = 0;

 protected:
  ~CustomTypeHandler() = default;
};

// The handler of a reference table, or null when the table has none.
inline const CustomTypeHandler* CustomHandlerOf(const TypeRecord* const* references) {
  if (references == nullptr) return nullptr;
  return reinterpret_cast<const CustomTypeHandler*>(references[kCustomHandlerEntry]);
}

// Stores a handler in a reference table entry.
inline const TypeRecord* CustomHandlerEntry(const CustomTypeHandler* handler) {
  return reinterpret_cast<const TypeRecord*>(handler);
}

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_CUSTOM_TYPE_HANDLER_H_
