// Mapping of a POSIX error number (as the thread and lock calls answer it, or
// as an exception's "os.result" carries it) to a result code.

#ifndef RZK_RUNTIME_RESULT_RESULT_FROM_ERRNO_H_
#define RZK_RUNTIME_RESULT_RESULT_FROM_ERRNO_H_

#include <cstdint>

#include "runtime/host/types.h"

namespace oru {

// 0 gives 0; numbers with a code of their own give it; any other number up
// to 0xffff gives 0x80060000 | number; anything larger (negative numbers
// seen as unsigned included) gives 0x80010100.
result_t ResultFromErrno(std::uint32_t error);

}  // namespace oru

#endif  // RZK_RUNTIME_RESULT_RESULT_FROM_ERRNO_H_
