// The trace line of a call that an older instance of the module passes on
// to a newer one, at level 800:
//   "<method>: Redirecting to a newer instance (0x<target's address>)"
//
// Never throws, never allocates; nothing is written for a null tracer or a
// level the tracer does not take. Thread safety: each call has its own record.

#ifndef RZK_SERVICE_REDIRECT_TRACE_H_
#define RZK_SERVICE_REDIRECT_TRACE_H_

#include "runtime/host/tracer.h"

namespace tn::web_content_categorizer_engine {

void TraceRedirect(oru::ITracer* tracer, const char* method, const void* target) noexcept;

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_REDIRECT_TRACE_H_
