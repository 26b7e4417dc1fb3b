#include "engine/trace/traceability.h"

namespace ml {

void Trace(const SharedTracer& tracer, const char* text, std::uint32_t level) noexcept {
  if (!tracer) return;
  try {
    tracer->trace(text != nullptr ? text : "", level);
  } catch (...) {
    // A tracer that throws loses the line; tracing never fails the caller.
  }
}

void Traceability::trace(const char* text, std::uint32_t level) const noexcept {
  Trace(tracer_, text, level);
}

}  // namespace ml
