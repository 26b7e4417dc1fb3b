// Base of every engine class that traces: holds one shared tracer and writes
// a text only when the tracer is set.
//
// Thread safety: as the tracer's. trace() never throws: a tracer that throws
// loses that line.

#ifndef RZK_ENGINE_TRACE_TRACEABILITY_H_
#define RZK_ENGINE_TRACE_TRACEABILITY_H_

#include <cstdint>
#include <string>

#include "engine/tcx.h"

namespace ml {

enum TraceLevel : std::uint32_t {
  kTraceError = 300,
  kTraceLoadFailure = 500,
  kTraceProgress = 700,
  kTraceDetail = 800,
};

class Traceability {
 public:
  explicit Traceability(SharedTracer tracer) : tracer_(std::move(tracer)) {}
  virtual ~Traceability() = default;

  const SharedTracer& tracer() const { return tracer_; }
  bool tracing() const { return tracer_ != nullptr; }

  void trace(const char* text, std::uint32_t level) const noexcept;
  void trace(const std::string& text, std::uint32_t level) const noexcept {
    trace(text.c_str(), level);
  }

 protected:
  void setTracer(SharedTracer tracer) { tracer_ = std::move(tracer); }

 private:
  SharedTracer tracer_;
};

// Writes text to tracer when it is set; never throws.
void Trace(const SharedTracer& tracer, const char* text, std::uint32_t level) noexcept;

}  // namespace ml

#endif  // RZK_ENGINE_TRACE_TRACEABILITY_H_
