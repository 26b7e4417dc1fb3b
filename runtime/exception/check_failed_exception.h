// oru::CheckFailedException: thrown when a checked condition was false. It
// carries the source file and line only: no shared data, no result code
// (GetResult answers 0x80000151) and an empty message.

#ifndef RZK_RUNTIME_EXCEPTION_CHECK_FAILED_EXCEPTION_H_
#define RZK_RUNTIME_EXCEPTION_CHECK_FAILED_EXCEPTION_H_

#include <cstdint>

#include "runtime/exception/exception.h"

namespace oru {

class CheckFailedException : public ExceptionBase<CheckFailedException, Exception> {
 public:
  CheckFailedException(const char* file, int32_t line) noexcept : ExceptionBase(file, line) {}
};

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_CHECK_FAILED_EXCEPTION_H_
