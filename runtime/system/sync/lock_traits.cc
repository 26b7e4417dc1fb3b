#include "runtime/system/sync/lock_traits.h"

#include <cstdint>

#include "runtime/exception/result_code_exception.h"
#include "runtime/result/result_from_errno.h"

namespace oru::detail {
namespace {

// The source and line that lock failures report; trace readers match on them.
constexpr const char* kLockSource = "lock_traits";
constexpr std::int32_t kLockLine = 59;

}  // namespace

void CheckLockAnswer(int answer) {
  if (answer == 0) return;
  throw ResultCodeException(kLockSource, kLockLine, "Expression failed",
                            ResultFromErrno(static_cast<std::uint32_t>(answer)));
}

}  // namespace oru::detail
