// The framework's null tracer: a static tracer that traces no level.
//
// Its AddRef and Release do nothing, so holders may treat it like any host
// tracer; AddRefInterface recognises it and skips the call.

#ifndef RZK_RUNTIME_TRACE_NULL_TRACER_H_
#define RZK_RUNTIME_TRACE_NULL_TRACER_H_

namespace oru {
class ITracer;
}  // namespace oru

namespace oru::detail {

// The one static instance; valid for the module's whole lifetime.
ITracer* NullTracer() noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_TRACE_NULL_TRACER_H_
