// The container and object operations that the value runtime applies to
// described values: strings of the three widths, interface pointers, and the
// raw layout of a vector value with its allocator.
//
// Internal to runtime/value.

#ifndef RZK_RUNTIME_VALUE_VALUE_OPS_H_
#define RZK_RUNTIME_VALUE_VALUE_OPS_H_

#include <cstddef>

namespace oru {
class IAllocator;
class IObject;
}  // namespace oru

namespace oru::value_internal {

// An oru::vector_t seen as bytes: begin, end, end of capacity, allocator.
struct RawVector {
  char* begin;
  char* end;
  char* capacityEnd;
  IAllocator* allocator;
};

// Destroy the string of a primitive kind (7, 8 or 9) at `value`.
void DestroyString(unsigned kind, void* value) noexcept;
// Copy-construct at `destination` the string of a kind at `source`.
void CopyString(unsigned kind, void* destination, const void* source);

void AddRefObject(IObject* object) noexcept;
void ReleaseObject(IObject* object) noexcept;

// Memory through a container's allocator, or malloc/free without one.
void* AllocateWith(IAllocator* allocator, size_t size) noexcept;
void DeallocateWith(IAllocator* allocator, void* memory) noexcept;
void AddRefAllocator(IAllocator* allocator) noexcept;
void ReleaseAllocator(IAllocator* allocator) noexcept;

}  // namespace oru::value_internal

#endif  // RZK_RUNTIME_VALUE_VALUE_OPS_H_
