/*
 * Numbers the calls of Next under one mutex and compares each number with the armed one, so
 * setters and callers may interleave.
 */
#include "tests/support/icu/failure_plan.h"

namespace rzk::test::icu {

void FailurePlan::FailAlways(std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  alwaysCode_ = code;
}

void FailurePlan::FailNth(std::uint64_t n, std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The target is absolute: after 4 calls, n = 1 gives 5, the next call; n = 0 disarms.
  nth_ = n == 0 ? 0 : calls_ + n;
  nthCode_ = code;
}

void FailurePlan::Heal() {
  std::lock_guard<std::mutex> lock(mutex_);
  alwaysCode_ = 0;
  nth_ = 0;
}

std::uint32_t FailurePlan::Next() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  // The standing code wins over an armed Nth failure.
  if (alwaysCode_ != 0) return alwaysCode_;
  if (nth_ != 0 && calls_ == nth_) {
    nth_ = 0;
    return nthCode_;
  }
  return 0;
}

std::uint64_t FailurePlan::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace rzk::test::icu
