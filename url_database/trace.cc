/*
 * A trace line gathers text privately and flushes it through the sink it copied at construction,
 * so replacing g_tracer's sink does not redirect existing lines.
 */
#include "url_database/trace.h"

#include <iostream>

namespace um {

TraceStream g_tracer;

TraceStream::TraceStream() : level_(Info), text_(std::ios_base::out) {}

TraceStream::TraceStream(const TraceStream& source, TraceLevel level)
    : level_(level), text_(std::ios_base::out), sink_(source.sink_) {}

TraceStream::~TraceStream() = default;

void TraceStream::Flush() {
  sink_->Write(text_.str(), level_);
  text_.str(std::string());
  // str() leaves stream error flags set, and a set flag would make later pieces vanish.
  text_.clear();
}

void SetTraceLogger(boost::shared_ptr<TraceLoggerI> logger) { g_tracer.SetSink(std::move(logger)); }

}  // namespace um

namespace anon {
namespace trace {

void StdoutLogger::Write(const std::string& text, int32_t level) {
  const char* prefix = level == um::Warning ? "WRN: " : level == um::Debug ? "DBG: " : "INF: ";
  std::cout << prefix << text << '\n';
  std::cout.flush();
}

}  // namespace trace
}  // namespace anon
