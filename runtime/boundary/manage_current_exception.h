// The exception-to-result boundary: every host-facing operation catches
// whatever is thrown and answers
//
//   catch (...) { return oru::ManageCurrentException(tracer, nullptr); }
//
// which writes one trace line at level 300 (when the tracer traces it) and
// answers the result code of the exception being handled. Recognition
// order: ResultCodeException ("oru.result"), Exception (0x80000151),
// exception ("oru.result"), bad_alloc, bad_cast, length_error, out_of_range,
// invalid_argument, any other std::exception (0x80000151), anything else
// (0x80000072). A non-negative "oru.result" becomes 0x80000152.
//
// Nothing here throws. Thread safety: each call works on its own record.

#ifndef RZK_RUNTIME_BOUNDARY_MANAGE_CURRENT_EXCEPTION_H_
#define RZK_RUNTIME_BOUNDARY_MANAGE_CURRENT_EXCEPTION_H_

#include <exception>

#include "runtime/host/tracer.h"
#include "runtime/host/types.h"
#include "runtime/trace/trace_stream.h"

namespace oru {

class exception;

// Converts the exception being handled (0x80000150 when there is none) and
// traces it, with its nested exceptions, after the prefix. `tracer` and
// `prefix` may be null. When the line cannot be written whole, a plainer
// line or none is written; the result is the same.
result_t ManageCurrentException(ITracer* tracer, const char* prefix) noexcept;

// Recognises `e`, writes its text to `stream` when that is not null, and
// answers its code. A null `e` answers 0x80000150.
result_t ResultFromException(const std::exception_ptr& e, TraceStream* stream) noexcept;

namespace detail {

// Writes what() when there is a stream; answers 0x80000151.
result_t TraceStdException(TraceStream* stream, const std::exception& e) noexcept;

// Writes what() when there is a stream; answers the exception's result.
result_t TraceFrameworkException(TraceStream* stream, const oru::exception& e) noexcept;

}  // namespace detail

}  // namespace oru

#endif  // RZK_RUNTIME_BOUNDARY_MANAGE_CURRENT_EXCEPTION_H_
