// An allocator for large read-mostly tables: blocks of 2 MiB or more are
// aligned to 2 MiB and offered to the kernel for transparent huge pages, so
// that random reads over a table of tens of megabytes miss the TLB less
// often. Smaller blocks come from operator new as usual (aligned for T).
// Stateless.
#ifndef RZK_URL_DATABASE_LOAD_HUGE_PAGE_ALLOCATOR_H_
#define RZK_URL_DATABASE_LOAD_HUGE_PAGE_ALLOCATOR_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace um::db {

template <class T>
class HugePageAllocator {
 public:
  using value_type = T;
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) {
      if constexpr (kOverAligned) {
        return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
      }
      return static_cast<T*>(::operator new(bytes));
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kHugePage) {
      if constexpr (kOverAligned) {
        ::operator delete(p, std::align_val_t(alignof(T)));
        return;
      }
      ::operator delete(p);
    } else {
      std::free(p);
    }
  }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const HugePageAllocator<U>&) const {
    return false;
  }
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_LOAD_HUGE_PAGE_ALLOCATOR_H_