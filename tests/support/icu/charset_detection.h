// Charset detection with ICU's ucsdet.
//
// Thread safety: may be called from several threads at once (each call opens
// its own detector). Exceptions: std::bad_alloc only.

#ifndef RZK_TESTS_SUPPORT_ICU_CHARSET_DETECTION_H_
#define RZK_TESTS_SUPPORT_ICU_CHARSET_DETECTION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/icu/status.h"

namespace rzk::test::icu {

struct DetectedCharset {
  std::int32_t confidence = 0;  // 0 to 100
  std::string name;             // as ICU spells it, e.g. "windows-1251", "UTF-8"
  std::string language;         // e.g. "ru"; may be empty
};

// The best match for `input`. With `inputFilter` markup is skipped.
// kOk with *out filled; kNotMatched when ICU names no charset (an empty text
// included); kFailed when ICU refuses.
Status DetectCharset(std::string_view input, bool inputFilter, DetectedCharset* out);

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_CHARSET_DETECTION_H_
