// tarnex::TraceAdapter: the engine's tracer (ml::ITracer2) over the host's
// tracer.
//
// Levels 0, 500, 700 and 800 reach the host unchanged; every other level is
// traced at 300. Nothing is traced with a null tracer or at a level the host
// does not take. Ownership: holds one reference to the host tracer; made with
// boost::make_shared and handed to the engine as ml::SharedTracer. Thread
// safety: trace may run on several threads at once. Never throws.

#ifndef RZK_SERVICE_TRACE_ADAPTER_H_
#define RZK_SERVICE_TRACE_ADAPTER_H_

#include <cstdint>

#include "engine/tcx.h"
#include "runtime/host/tracer.h"
#include "runtime/object/tracer_provider.h"

namespace tarnex {

class TraceAdapter : public ml::ITracer2, public oru::TracerProvider {
 public:
  explicit TraceAdapter(oru::ITracer* tracer) noexcept;
  ~TraceAdapter() override;

  // Answers 0.
  int trace(const char* text, std::uint32_t level) override;

  // The host level for an engine level.
  static std::uint32_t MapLevel(std::uint32_t level) noexcept;
};

}  // namespace tarnex

#endif  // RZK_SERVICE_TRACE_ADAPTER_H_
