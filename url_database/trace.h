// The library's trace sink and trace lines.
//
// The library writes diagnostics through one global sink, held by
// um::g_tracer. The module installs none, so by default every message is
// dropped; writers must test HasSink() before they build any text, so that a
// dropped message costs one pointer test (see load_message.h).
//
// Thread safety: the sink pointer is read without a lock; SetTraceLogger is
// not synchronised with writers. A TraceStream line belongs to one thread and
// keeps its own share of the sink alive while it exists.

#ifndef RZK_URL_DATABASE_TRACE_H_
#define RZK_URL_DATABASE_TRACE_H_

#include <cstdint>
#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

namespace um {

enum TraceLevel : int32_t {
  Info = 0,
  Warning = 1,
  Debug = 2,
};

class TraceLoggerI {
 public:
  virtual void Write(const std::string& text, int32_t level) = 0;
  virtual ~TraceLoggerI() = default;
};

// One trace line under construction.
class TraceStream {
 public:
  // The global default line: level Info, no sink.
  TraceStream();
  // A new line at `level`, empty, sharing `source`'s sink (always g_tracer).
  TraceStream(const TraceStream& source, TraceLevel level);
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;
  ~TraceStream();

  bool HasSink() const { return static_cast<bool>(sink_); }
  const boost::shared_ptr<TraceLoggerI>& sink() const { return sink_; }
  void SetSink(boost::shared_ptr<TraceLoggerI> sink) { sink_.swap(sink); }

  TraceLevel level() const { return level_; }
  void SetLevel(TraceLevel level) { level_ = level; }

  template <class T>
  TraceStream& operator<<(const T& piece) {
    text_ << piece;
    return *this;
  }

  // Hands the text collected so far to the sink at the line's level, then
  // empties the text; the line stays usable. Requires a sink.
  void Flush();

 private:
  TraceLevel level_;
  std::ostringstream text_;
  boost::shared_ptr<TraceLoggerI> sink_;
};

// The library's global line; its sink is the current sink.
extern TraceStream g_tracer;

// Makes `logger` (possibly empty) the current sink.
void SetTraceLogger(boost::shared_ptr<TraceLoggerI> logger);

}  // namespace um

namespace anon {
namespace trace {

// Writes "WRN: ", "DBG: " or "INF: ", the text and a newline to standard
// output and flushes it. Stateless.
class StdoutLogger : public um::TraceLoggerI {
 public:
  void Write(const std::string& text, int32_t level) override;
};

}  // namespace trace
}  // namespace anon

#endif  // RZK_URL_DATABASE_TRACE_H_