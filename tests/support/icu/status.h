// Result of the ICU-backed text services used by the test hosts.

#ifndef RZK_TESTS_SUPPORT_ICU_STATUS_H_
#define RZK_TESTS_SUPPORT_ICU_STATUS_H_

namespace rzk::test::icu {

enum class Status {
  kOk,
  kNotMatched,       // the charset detector found nothing
  kInvalidArgument,  // a null text with a size, or an empty charset name
  kFailed,           // ICU refused (unknown charset, conversion error, ...)
};

const char* StatusName(Status status);

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_STATUS_H_
