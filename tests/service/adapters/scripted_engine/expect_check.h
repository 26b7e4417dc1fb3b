// Expectations on the service's check exceptions: the type, the source name
// and line of the check, and (for result checks) the result code.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_EXPECT_CHECK_H_
#define RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_EXPECT_CHECK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/result_code_exception.h"

namespace rzk::test {

template <class Exception, class F>
::testing::AssertionResult ThrowsCheck(F&& f, const char* source, std::int32_t line,
                                       oru::result_t result = 0) {
  try {
    f();
  } catch (const Exception& e) {
    if (std::string(e.file()) != source || e.line() != line) {
      return ::testing::AssertionFailure()
             << "check at " << e.file() << ":" << e.line() << ", wanted " << source << ":"
             << line;
    }
    if (result != 0 && e.GetResult() != result) {
      return ::testing::AssertionFailure() << "result 0x" << std::hex << e.GetResult();
    }
    return ::testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "other exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "no exception";
}

}  // namespace rzk::test

#endif  // RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_EXPECT_CHECK_H_
