/*
 * Collects the parts of a trace line in a string stream and hands the finished text to a shared
 * logger. Wide text is converted to UTF-8 on its way in. Replacing the logger changes only the
 * global line; lines built from it earlier keep the logger they copied.
 */
#include "markup_tokenizer/trace_stream.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "url_database/utf.h"

namespace ap {

TraceStream g_tracer(kTraceInfo, boost::make_shared<trace_impl::NullLogger>());

TraceStream::TraceStream(int level, boost::shared_ptr<TraceLoggerI> logger)
    : level_(level), logger_(std::move(logger)) {}

TraceStream::TraceStream(const TraceStream& tracer, int level)
    : level_(level), logger_(tracer.logger_) {}

bool TraceStream::is_enabled(int level) const { return logger_ && logger_->is_enabled(level); }

void TraceStream::flush() {
  const std::string text = text_.str();
  // Emptied before the logger runs, so text whose write() throws is not sent again by the next
  // flush.
  text_.str(std::string());
  logger_->write(text, level_);
}

TraceStream& TraceStream::operator<<(const std::wstring& text) {
  text_ << to_utf8(text);
  return *this;
}

TraceStream& TraceStream::operator<<(const wchar_t* text) {
  // A null pointer counts as empty text, since a std::wstring must not be built from null.
  return *this << std::wstring(text != nullptr ? text : L"");
}

void set_trace_logger(boost::shared_ptr<TraceLoggerI> logger) {
  g_tracer.logger_ = std::move(logger);
}

void set_null_trace_logger() { set_trace_logger(boost::make_shared<trace_impl::NullLogger>()); }

void set_stdout_trace_logger() { set_trace_logger(boost::make_shared<trace_impl::StdoutLogger>()); }

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // Negative values and surrogates have no UTF-8 form; the whole result is
  // then empty, as the encoder answers.
  for (wchar_t ch : text) {
    if (ch < 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return std::string();
  }
  // Every value the encoder accepts takes at most 6 bytes.
  std::string out(text.size() * 6 + 1, '\0');
  // The cast relies on wchar_t being 32 bits wide.
  const std::size_t written = um::UTF32ToUTF8(reinterpret_cast<const uint32_t*>(text.data()),
                                              text.size(), &out[0], out.size());
  // A count beyond the buffer gives an empty result: 3 characters get 19 bytes, so 20 would be
  // refused.
  out.resize(written <= out.size() ? written : 0);
  return out;
}

}  // namespace ap
