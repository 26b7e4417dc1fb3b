// rzk::icu::TextRange: a byte range handed to the host's text services, and
// rzk::icu::CharsetMatch, the charset detector's answer.
//
// A range is two words (text pointer, size) passed by pointer; the text need
// not be NUL-terminated and belongs to the caller for the call's duration.

#ifndef RZK_RUNTIME_HOST_TEXT_RANGE_H_
#define RZK_RUNTIME_HOST_TEXT_RANGE_H_

#include <cstdint>

#include "runtime/string/basic_string.h"

namespace rzk::icu {

struct TextRange {
  const char* data;
  std::uint64_t size;
};

struct CharsetMatch {
  std::int32_t confidence = 0;  // 0 to 100
  oru::string_t charset;        // e.g. "UTF-8"
  oru::string_t language;       // may be empty
};

}  // namespace rzk::icu

#endif  // RZK_RUNTIME_HOST_TEXT_RANGE_H_
