#include "service/service_check.h"

#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/result/result_text.h"
#include "runtime/trace/trace_stream.h"

namespace tn::service {

void ThrowCheckFailed(const char* source, std::int32_t line) {
  throw oru::CheckFailedException(source, line);
}

void ThrowCheckResultFailed(const char* source, std::int32_t line, oru::result_t result) {
  throw oru::CheckResultFailedException(source, line, "Expression failed", result);
}

void TraceCheckFailed(oru::ITracer* tracer, const char* source, std::int32_t line,
                      const char* expression) noexcept {
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, tracer, oru::kTraceLevelError) == nullptr) return;
  oru::TraceStream stream(&record);
  stream.WriteCheckHeader({source, line, expression, "bool"});
  stream.WriteString("result = false");
  stream.Flush();
}

void TraceCheckResultFailed(oru::ITracer* tracer, const char* source, std::int32_t line,
                            const char* expression, oru::result_t result) noexcept {
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, tracer, oru::kTraceLevelError) == nullptr) return;
  oru::TraceStream stream(&record);
  stream.WriteCheckHeader({source, line, expression, "ORU_SUCCEEDED(_result)"});
  stream.WriteString("result = ");
  stream.WriteResult({result, &oru::GetResultText});
  stream.Flush();
}

void TraceLine(oru::ITracer* tracer, std::uint32_t level, const char* text) noexcept {
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, tracer, level) == nullptr) return;
  oru::TraceStream stream(&record);
  stream.WriteString(text);
  stream.Flush();
}

}  // namespace tn::service
