// Taking and dropping references through interface pointers.

#ifndef RZK_RUNTIME_OBJECT_INTERFACE_REFS_H_
#define RZK_RUNTIME_OBJECT_INTERFACE_REFS_H_

#include <cstdint>

namespace oru {
class IObject;
}  // namespace oru

namespace oru::detail {

// AddRef through `object` (not null). The framework's null tracer is static
// and counts nothing: for it the call is skipped and 10 is answered.
std::uint32_t AddRefInterface(IObject* object) noexcept;

// Release through `object` (not null); answers the new count.
std::uint32_t ReleaseInterface(IObject* object) noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_OBJECT_INTERFACE_REFS_H_
