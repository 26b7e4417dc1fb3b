// Receivers of the tokenizer's trace lines.
//
// TraceLoggerI takes finished lines; NullLogger drops them and reports every
// level disabled; StdoutLogger prints each with a level prefix. Neither keeps
// state, so one instance may be shared by every thread.

#ifndef RZK_MARKUP_TOKENIZER_TRACE_LOGGER_H_
#define RZK_MARKUP_TOKENIZER_TRACE_LOGGER_H_

#include <string>

namespace ap {

// Trace levels of the tokenizer's sink.
enum TraceLevel : int {
  kTraceInfo = 0,
  kTraceWarning = 1,
  kTraceDebug = 2,
};

class TraceLoggerI {
 public:
  // One finished line of narrow text at `level`.
  virtual void write(const std::string& text, int level) = 0;
  virtual bool is_enabled(int level) = 0;
  virtual ~TraceLoggerI() {}
};

}  // namespace ap

namespace trace_impl {

class NullLogger : public ap::TraceLoggerI {
 public:
  void write(const std::string& text, int level) override;
  bool is_enabled(int level) override;
};

// Writes "WRN: ", "DBG: " or "INF: " (any other level), the text and a line
// feed to standard output, then flushes it.
class StdoutLogger : public ap::TraceLoggerI {
 public:
  void write(const std::string& text, int level) override;
  bool is_enabled(int level) override;
};

}  // namespace trace_impl

#endif  // RZK_MARKUP_TOKENIZER_TRACE_LOGGER_H_
