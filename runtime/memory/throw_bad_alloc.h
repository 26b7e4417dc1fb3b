// The one place where a null allocation becomes std::bad_alloc.

#ifndef RZK_RUNTIME_MEMORY_THROW_BAD_ALLOC_H_
#define RZK_RUNTIME_MEMORY_THROW_BAD_ALLOC_H_

namespace oru::detail {

// Raises std::bad_alloc. Called wherever malloc or a host allocator
// answered null for a module object or a container.
[[noreturn]] void ThrowBadAlloc();

}  // namespace oru::detail

#endif  // RZK_RUNTIME_MEMORY_THROW_BAD_ALLOC_H_
