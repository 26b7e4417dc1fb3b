// The allocator of the module's own framework objects: malloc and free,
// through an empty class so that it costs no storage in the object.

#ifndef RZK_RUNTIME_MEMORY_ABI_V2_ALLOCATOR_H_
#define RZK_RUNTIME_MEMORY_ABI_V2_ALLOCATOR_H_

#include <cstddef>
#include <cstdlib>

namespace oru {

struct malloc_free_memory_resource {
  static void* allocate(std::size_t size) noexcept { return std::malloc(size); }
  static void deallocate(void* memory) noexcept { std::free(memory); }
};

// An allocator without state: every instance uses the same resource.
template <class Resource>
class stateless_allocator {
 public:
  static void* allocate(std::size_t size) noexcept { return Resource::allocate(size); }
  static void deallocate(void* memory) noexcept { Resource::deallocate(memory); }
};

class abi_v2_allocator : public stateless_allocator<malloc_free_memory_resource> {};

}  // namespace oru

#endif  // RZK_RUNTIME_MEMORY_ABI_V2_ALLOCATOR_H_
