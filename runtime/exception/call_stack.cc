#include "runtime/exception/call_stack.h"

#include <execinfo.h>

#include <climits>

namespace oru {

namespace {

constexpr size_t kFirstTry = 64;

}  // namespace

__attribute__((noinline)) vector_t<void*> CaptureCallStack(size_t skip) {
  void* initial[kFirstTry];
  void** frames = initial;
  size_t capacity = kFirstTry;
  size_t taken = static_cast<size_t>(backtrace(frames, static_cast<int>(capacity)));
  // backtrace cannot say that it stopped early: while it fills the buffer,
  // take the stack again with twice the room.
  vector_t<void*> larger;
  while (taken == capacity && capacity <= static_cast<size_t>(INT_MAX) / 2) {
    capacity *= 2;
    vector_t<void*> buffer;
    buffer.append(capacity);
    larger.swap(buffer);
    frames = larger.data();
    taken = static_cast<size_t>(backtrace(frames, static_cast<int>(capacity)));
  }
  // Count the skipped frames from this function's own: an interposed
  // backtrace (a sanitizer's) may add frames above it.
  size_t own = 0;
  void* const caller = __builtin_return_address(0);
  for (size_t i = 1; i < taken; ++i) {
    if (frames[i] == caller) {
      own = i - 1;
      break;
    }
  }
  const size_t start = own + skip;
  vector_t<void*> stack;
  if (taken > start) {
    stack.reserve(taken - start);
    for (size_t i = start; i < taken; ++i) stack.push_back(frames[i]);
  }
  return stack;
}

}  // namespace oru
