// Texts of result codes, as trace lines and exception descriptions show them.
//
// Every text is static, NUL-terminated plain ASCII. A code without a row has
// "Unknown result code". Thread-safe: pure lookups.

#ifndef RZK_RUNTIME_RESULT_RESULT_TEXT_H_
#define RZK_RUNTIME_RESULT_RESULT_TEXT_H_

#include <cstdint>

#include "runtime/host/types.h"

namespace oru {

struct ResultTextView {
  const char* text;      // static and NUL-terminated
  std::uint64_t length;  // in bytes, terminator excluded
};

// By facility: 0 the framework table, 1 the platform table, any other
// "Unknown result code". The failure flag is not tested on its own, so a
// facility-1 value without it finds no row.
ResultTextView GetResultText(result_t code);

// The framework row whose code equals the whole value (0 and 1 included).
ResultTextView GetFrameworkResultText(result_t code);

// The platform row whose code equals the whole value.
ResultTextView GetPlatformResultText(result_t code);

}  // namespace oru

#endif  // RZK_RUNTIME_RESULT_RESULT_TEXT_H_
