// Replaces the global operator new and delete so that a test can make the
// Nth allocation on its thread fail (see failing_new.h). Not part of
// rzk_test_support: a test binary that wants it lists it among its sources.

#include <cstdlib>
#include <new>

#include "tests/support/alloc/failing_new.h"

// ThreadSanitizer's runtime defines operator new itself: no failures there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RZK_NO_NEW_REPLACEMENT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define RZK_NO_NEW_REPLACEMENT 1
#endif

namespace rzk::test {
namespace {

thread_local int t_failIn = 0;
thread_local bool t_failed = false;

// Null when the planned failure is due.
[[maybe_unused]] void* Allocate(std::size_t size) {
  if (t_failIn > 0 && --t_failIn == 0) {
    t_failed = true;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailNthNew(int n) {
  t_failIn = n;
  t_failed = false;
}

bool NewFailed() { return t_failed; }

bool NewFailuresAvailable() {
#ifdef RZK_NO_NEW_REPLACEMENT
  return false;
#else
  return true;
#endif
}

}  // namespace rzk::test

#ifndef RZK_NO_NEW_REPLACEMENT
void* operator new(std::size_t size) {
  void* memory = rzk::test::Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return rzk::test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return rzk::test::Allocate(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#endif  // RZK_NO_NEW_REPLACEMENT
