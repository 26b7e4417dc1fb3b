// The tokenizer's trace sink: one line of trace text bound to a logger, and
// the global line `g_tracer` that holds the logger in use.
//
// Tracing at level L: test g_tracer.is_enabled(L); only then build a line
// from g_tracer, insert its parts, flush() it once and let it go. With the
// default NullLogger a trace costs one virtual call.
//
// Thread safety: g_tracer is read without a lock by every parser; a line
// holds its own share of the logger. set_trace_logger() is not synchronised
// with those readers and may be called only while nothing traces.

#ifndef RZK_MARKUP_TOKENIZER_TRACE_STREAM_H_
#define RZK_MARKUP_TOKENIZER_TRACE_STREAM_H_

#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "markup_tokenizer/trace_logger.h"

namespace ap {

class TraceStream {
 public:
  TraceStream(int level, boost::shared_ptr<TraceLoggerI> logger);
  // A new line at `level` with a share of `tracer`'s logger.
  TraceStream(const TraceStream& tracer, int level);
  TraceStream& operator=(const TraceStream&) = delete;

  // False without a logger, else the logger's answer.
  bool is_enabled(int level) const;

  // Sends the text collected so far to the logger and empties it. Call only
  // on a line that has a logger. Destroying a line does not send it.
  void flush();

  void set_level(int level) { level_ = level; }
  void set_warning() { level_ = kTraceWarning; }
  void set_debug() { level_ = kTraceDebug; }
  void set_info() { level_ = kTraceInfo; }

  int level() const { return level_; }
  const boost::shared_ptr<TraceLoggerI>& logger() const { return logger_; }

  template <typename T>
  TraceStream& operator<<(const T& value) {
    text_ << value;
    return *this;
  }
  // Wide text goes in as UTF-8.
  TraceStream& operator<<(const std::wstring& text);
  TraceStream& operator<<(const wchar_t* text);

 private:
  friend void set_trace_logger(boost::shared_ptr<TraceLoggerI> logger);

  int level_;
  std::ostringstream text_;
  boost::shared_ptr<TraceLoggerI> logger_;
};

// The global line: level 0, a NullLogger from load time on.
extern TraceStream g_tracer;

// Makes `logger` the logger of g_tracer, releasing the previous one.
void set_trace_logger(boost::shared_ptr<TraceLoggerI> logger);
void set_null_trace_logger();
void set_stdout_trace_logger();

// UTF-8 form of `text`; empty when it holds a surrogate or a negative value
// (or is empty).
std::string to_utf8(const std::wstring& text);

}  // namespace ap

#endif  // RZK_MARKUP_TOKENIZER_TRACE_STREAM_H_
