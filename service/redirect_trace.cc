#include "service/redirect_trace.h"

#include "runtime/trace/trace_stream.h"

namespace tn::web_content_categorizer_engine {

void TraceRedirect(oru::ITracer* tracer, const char* method, const void* target) noexcept {
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, tracer, oru::kTraceLevelDetail) == nullptr) return;
  oru::TraceStream stream(&record);
  stream.WriteString(method)
      .WriteString(": Redirecting to a newer instance (")
      .WritePointer(target)
      .WriteString(")");
  stream.Flush();
}

}  // namespace tn::web_content_categorizer_engine
