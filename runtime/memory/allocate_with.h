// Memory of framework containers: through the container's optional host
// allocator, else the C library's malloc and free.
//
// A container holds one reference on its allocator for as long as it keeps
// the pointer. Thread-safe as far as the host allocator is (it must accept
// calls from any thread).

#ifndef RZK_RUNTIME_MEMORY_ALLOCATE_WITH_H_
#define RZK_RUNTIME_MEMORY_ALLOCATE_WITH_H_

#include <cstdint>

namespace oru {
class IAllocator;
}  // namespace oru

namespace oru::detail {

// IAllocator::Allocate when `allocator` is set, else malloc. Answers the
// memory or null; callers turn null into ThrowBadAlloc.
void* AllocateWith(IAllocator* allocator, std::uint64_t size) noexcept;

// IAllocator::Deallocate when `allocator` is set, else free.
void DeallocateWith(IAllocator* allocator, void* memory) noexcept;

// Take and drop a container's reference on its allocator; null is allowed.
void AddRefAllocator(IAllocator* allocator) noexcept;
void ReleaseAllocator(IAllocator* allocator) noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_MEMORY_ALLOCATE_WITH_H_
