#include "tests/support/host/counting_allocator.h"

#include <cstdlib>

namespace rzk::test {

CountingAllocator::~CountingAllocator() {
  // Blocks still out are a failure the test reports through LiveBlocks();
  // freeing them here keeps the leak checker's report to real leaks.
  for (const void* memory : live_) std::free(const_cast<void*>(memory));
}

void* CountingAllocator::Allocate(std::uint64_t size) noexcept {
  const std::uint64_t call = allocations_.fetch_add(1) + 1;
  lastSize_.store(size);
  if (failAll_.load() || call == failAt_.load()) {
    failed_.fetch_add(1);
    return nullptr;
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    failed_.fetch_add(1);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  live_.insert(memory);
  return memory;
}

void* CountingAllocator::Reallocate(void*, std::uint64_t) noexcept {
  // The module never calls this slot; answering null makes a stray call
  // visible as an allocation failure.
  return nullptr;
}

void CountingAllocator::Deallocate(void* memory) noexcept {
  deallocations_.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_.erase(memory) == 0) {
      foreign_.fetch_add(1);
      return;  // not ours: never hand it to free
    }
  }
  std::free(memory);
}

void CountingAllocator::FailNthAllocation(std::uint64_t n) {
  failAt_.store(n == 0 ? 0 : allocations_.load() + n);
}

std::uint64_t CountingAllocator::LiveBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.size();
}

bool CountingAllocator::Owns(const void* memory) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.count(memory) != 0;
}

}  // namespace rzk::test
