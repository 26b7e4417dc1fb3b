// oru::ResultCodeException: a failure that carries a result code in its
// "oru.result" property; oru::CheckResultFailedException: the same, thrown
// when a checked call answered a failure code.
//
//   throw oru::ResultCodeException(__FILE__, __LINE__, "Expression failed",
//                                  oru::ResultFromErrno(error));
//
// GetMessage answers the 16-bit message, ": " when it is not empty, then the
// code as "0x" and 8 hex digits and " (" its text ")".

#ifndef RZK_RUNTIME_EXCEPTION_RESULT_CODE_EXCEPTION_H_
#define RZK_RUNTIME_EXCEPTION_RESULT_CODE_EXCEPTION_H_

#include <cstddef>
#include <cstdint>

#include "runtime/exception/exception.h"
#include "runtime/host/types.h"

namespace oru {

class ResultCodeException : public ExceptionBase<ResultCodeException, Exception> {
 public:
  // Throws std::bad_alloc instead when memory is short.
  __attribute__((noinline))
  ResultCodeException(const char* file, int32_t line, const char* message, result_t result);

  wstring_t GetMessage() const override;

 protected:
  // For derived classes, whose constructors add `skip` - 5 frames.
  __attribute__((noinline)) ResultCodeException(const char* file, int32_t line, const char* message,
                                                result_t result, size_t skip);
};

class CheckResultFailedException
    : public ExceptionBase<CheckResultFailedException, ResultCodeException> {
 public:
  __attribute__((noinline))
  CheckResultFailedException(const char* file, int32_t line, const char* message, result_t result);
};

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_RESULT_CODE_EXCEPTION_H_
