// Replaces the global operator new and delete so that a test can make the
// Nth allocation fail (see failing_new.h).

#include <cstdlib>
#include <new>

#include "tests/service/adapters/failing_new.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That test is nested below
// because a compiler without __has_feature could not parse it in one condition.
#define RZK_TEST_KEEP_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RZK_TEST_KEEP_NEW 1
#endif
#endif

namespace rzk::test {
namespace {

// Allocations left until the planned failure, the failing one included; 0 means none is planned.
thread_local int t_failIn = 0;

}  // namespace

void FailNthNew(int n) { t_failIn = n; }

#ifdef RZK_TEST_KEEP_NEW
bool FailingNewAvailable() { return false; }
#else
bool FailingNewAvailable() { return true; }
#endif

}  // namespace rzk::test

#ifndef RZK_TEST_KEEP_NEW

void* operator new(std::size_t size) {
  // With 2 planned, the first call counts down to 1 and succeeds, the second reaches 0 and throws.
  // The counter then stays at 0, so later allocations work again.
  if (rzk::test::t_failIn > 0 && --rzk::test::t_failIn == 0) throw std::bad_alloc();
  // malloc(0) may return null, but operator new must not, so at least one byte is requested.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Forwards to the single-object form, so an array counts as one allocation.
void* operator new[](std::size_t size) { return operator new(size); }

// Shares the countdown; a planned failure becomes a null result here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}

// Each form uses free because the forms of new above all take their memory from malloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

#endif  // RZK_TEST_KEEP_NEW
