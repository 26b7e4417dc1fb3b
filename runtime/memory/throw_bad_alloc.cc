/*
 * Turns a null allocation into an exception through one out-of-line throw.
 */
#include "runtime/memory/throw_bad_alloc.h"

#include <new>

namespace oru::detail {

void ThrowBadAlloc() { throw std::bad_alloc(); }

}  // namespace oru::detail
