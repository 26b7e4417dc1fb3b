/*
 * Passes each engine trace text to the host tracer as one record of its own.
 */
#include "service/trace_adapter.h"

#include "runtime/trace/trace_stream.h"

namespace tarnex {

TraceAdapter::TraceAdapter(oru::ITracer* tracer) noexcept : oru::TracerProvider(tracer) {}

TraceAdapter::~TraceAdapter() = default;

std::uint32_t TraceAdapter::MapLevel(std::uint32_t level) noexcept {
  switch (level) {
    case 0:
    case 500:
    case 700:
    case 800:
      return level;
    // Level 600, for example, becomes 300; it is not rounded to 500 or 700.
    default:
      return 300;
  }
}

int TraceAdapter::trace(const char* text, std::uint32_t level) {
  oru::TraceRecord record;
  // With no record opened, no text is written and the engine still gets 0.
  if (oru::OpenTraceRecord(&record, GetTracer(), MapLevel(level)) == nullptr) return 0;
  oru::TraceStream stream(&record);
  stream.WriteString(text);
  stream.Flush();
  return 0;
}

}  // namespace tarnex
