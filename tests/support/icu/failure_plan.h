// Failure injection for the test facades: answers a chosen code instead of
// doing the work, on every call or on the Nth call from now.
//
// Thread safety: every operation may be called from several threads at once.

#ifndef RZK_TESTS_SUPPORT_ICU_FAILURE_PLAN_H_
#define RZK_TESTS_SUPPORT_ICU_FAILURE_PLAN_H_

#include <cstdint>
#include <mutex>

namespace rzk::test::icu {

class FailurePlan {
 public:
  // Every later call fails with `code` until Heal.
  void FailAlways(std::uint32_t code);
  // The `n`th call from now (1 = the next one) fails with `code`, once.
  void FailNth(std::uint64_t n, std::uint32_t code);
  void Heal();

  // Counts the call; 0 when it proceeds, else the code it must answer.
  std::uint32_t Next();
  std::uint64_t Calls() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t calls_ = 0;
  std::uint32_t alwaysCode_ = 0;
  std::uint64_t nth_ = 0;  // call number that fails; 0 = none
  std::uint32_t nthCode_ = 0;
};

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_FAILURE_PLAN_H_
