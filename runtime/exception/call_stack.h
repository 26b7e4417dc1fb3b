// Call stacks of framework exceptions.
//
// Thread safety: captures the calling thread's stack.

#ifndef RZK_RUNTIME_EXCEPTION_CALL_STACK_H_
#define RZK_RUNTIME_EXCEPTION_CALL_STACK_H_

#include <cstddef>

#include "runtime/vector/vector.h"

namespace oru {

// The return addresses of the calling thread, innermost first, without the
// `skip` innermost frames (this function's own frame is the first of them);
// empty when the stack is not deeper than `skip`. The whole stack is taken,
// however deep. Throws std::bad_alloc.
vector_t<void*> CaptureCallStack(size_t skip);

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_CALL_STACK_H_
