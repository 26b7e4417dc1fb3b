// oru::IAllocator: a host allocator that framework strings and vectors may
// carry instead of malloc and free.
//
// Slots: 3 Allocate, 4 Reallocate (never called by the module), 5 Deallocate.
// Thread safety: the host allocator must accept calls from any thread.

#ifndef RZK_RUNTIME_HOST_ALLOCATOR_H_
#define RZK_RUNTIME_HOST_ALLOCATOR_H_

#include <cstdint>

#include "runtime/host/object.h"

namespace oru {

class IAllocator : public IObject {
 public:
  // Answers at least `size` bytes, or null.
  virtual void* Allocate(std::uint64_t size) noexcept = 0;
  // Present for the slot layout only; the module never calls it.
  virtual void* Reallocate(void* memory, std::uint64_t size) noexcept = 0;
  // Takes back memory that Allocate gave.
  virtual void Deallocate(void* memory) noexcept = 0;

 protected:
  ~IAllocator() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_ALLOCATOR_H_
