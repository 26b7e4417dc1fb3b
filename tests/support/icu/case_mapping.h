// Lower-casing of UTF-8 text with ICU's root-locale case mapping.
//
// Thread safety: may be called from several threads at once.
// Exceptions: std::bad_alloc only.

#ifndef RZK_TESTS_SUPPORT_ICU_CASE_MAPPING_H_
#define RZK_TESTS_SUPPORT_ICU_CASE_MAPPING_H_

#include <string>
#include <string_view>

#include "tests/support/icu/status.h"

namespace rzk::test::icu {

// kOk with the lower-cased text in *out; kFailed when ICU refuses the text
// (*out is then empty). Ill-formed sequences are replaced by U+FFFD.
Status LowerUtf8(std::string_view input, std::string* out);

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_CASE_MAPPING_H_
