// A host allocator for tests: malloc and free underneath, with counters, a
// readable reference count, and a planned failure of its Nth Allocate call.
//
// Thread safety: all operations may be called from any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_COUNTING_ALLOCATOR_H_
#define RZK_TESTS_SUPPORT_HOST_COUNTING_ALLOCATOR_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "runtime/host/allocator.h"
#include "tests/support/host/host_object.h"

namespace rzk::test {

class CountingAllocator final : public HostObject<oru::IAllocator> {
 public:
  CountingAllocator() = default;
  // Frees the blocks still out; a test checks LiveBlocks() before.
  ~CountingAllocator();

  void* Allocate(std::uint64_t size) noexcept override;
  void* Reallocate(void* memory, std::uint64_t size) noexcept override;
  void Deallocate(void* memory) noexcept override;

  // The `n`th Allocate call from now (1 = the next one) answers null; 0
  // cancels a planned failure. Only that one call fails.
  void FailNthAllocation(std::uint64_t n);
  // Every Allocate answers null while set.
  void FailAll(bool fail) { failAll_.store(fail); }

  std::uint64_t Allocations() const { return allocations_.load(); }
  std::uint64_t Deallocations() const { return deallocations_.load(); }
  std::uint64_t FailedAllocations() const { return failed_.load(); }
  std::uint64_t LastSize() const { return lastSize_.load(); }
  // Blocks given out and not yet taken back.
  std::uint64_t LiveBlocks() const;
  // Deallocate calls for memory this allocator did not give (or gave back).
  std::uint64_t ForeignDeallocations() const { return foreign_.load(); }
  bool Owns(const void* memory) const;

 private:
  std::atomic<std::uint64_t> allocations_{0};
  std::atomic<std::uint64_t> deallocations_{0};
  std::atomic<std::uint64_t> failed_{0};
  std::atomic<std::uint64_t> foreign_{0};
  std::atomic<std::uint64_t> lastSize_{0};
  std::atomic<std::uint64_t> failAt_{0};  // absolute call number, 0 = none
  std::atomic<bool> failAll_{false};
  mutable std::mutex mutex_;
  std::set<const void*> live_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_HOST_COUNTING_ALLOCATOR_H_
