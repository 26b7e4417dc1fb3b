// Checks of the service: a failed condition or a failed call result raises
// the framework's check exceptions with the source name and line given at
// the check, and the trace-only forms write the framework's check line.
//
//   tn::service::Check(result == TCX_OK, "tcx_engine", 61);
//   tn::service::CheckResult(storage->GetItems(&folder, &names), "data_storage_reader", 207);
//
// Source names are the module's own (never a build path). Thread safety:
// pure functions; the tracer must accept calls from any thread.

#ifndef RZK_SERVICE_SERVICE_CHECK_H_
#define RZK_SERVICE_SERVICE_CHECK_H_

#include <cstdint>

#include "runtime/host/tracer.h"
#include "runtime/host/types.h"

namespace tn::service {

// Throws oru::CheckFailedException(source, line).
[[noreturn]] void ThrowCheckFailed(const char* source, std::int32_t line);
// Throws oru::CheckResultFailedException(source, line, "Expression failed",
// result).
[[noreturn]] void ThrowCheckResultFailed(const char* source, std::int32_t line,
                                         oru::result_t result);

inline void Check(bool condition, const char* source, std::int32_t line) {
  if (!condition) ThrowCheckFailed(source, line);
}

inline void CheckResult(oru::result_t result, const char* source, std::int32_t line) {
  if (oru::Failed(result)) ThrowCheckResultFailed(source, line, result);
}

// At level 300: source ":" line "(" expression "),(bool) failed: result = false".
void TraceCheckFailed(oru::ITracer* tracer, const char* source, std::int32_t line,
                      const char* expression) noexcept;
// At level 300: source ":" line "(" expression "),(ORU_SUCCEEDED(_result))
// failed: result = 0x" code " (" text ")".
void TraceCheckResultFailed(oru::ITracer* tracer, const char* source, std::int32_t line,
                            const char* expression, oru::result_t result) noexcept;
// One line `text` at `level`.
void TraceLine(oru::ITracer* tracer, std::uint32_t level, const char* text) noexcept;

}  // namespace tn::service

#endif  // RZK_SERVICE_SERVICE_CHECK_H_
