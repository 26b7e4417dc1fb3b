/*
 * Sends a container's memory and reference calls to its host allocator, or to malloc and free when
 * it has none. A block must go back with the same allocator pointer that produced it, since
 * nothing in the block records its origin.
 */
#include "runtime/memory/allocate_with.h"

#include <cstdlib>

#include "runtime/host/allocator.h"

namespace oru::detail {

void* AllocateWith(IAllocator* allocator, std::uint64_t size) noexcept {
  if (allocator != nullptr) return allocator->Allocate(size);
  return std::malloc(size);
}

void DeallocateWith(IAllocator* allocator, void* memory) noexcept {
  if (allocator != nullptr) {
    allocator->Deallocate(memory);
  } else {
    std::free(memory);
  }
}

void AddRefAllocator(IAllocator* allocator) noexcept {
  if (allocator != nullptr) allocator->AddRef();
}

void ReleaseAllocator(IAllocator* allocator) noexcept {
  if (allocator != nullptr) allocator->Release();
}

}  // namespace oru::detail
