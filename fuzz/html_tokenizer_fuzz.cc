// Feeds arbitrary bytes, sign-extended to 32 bits as the HTML binding does,
// into HTML parsers with scripts on and off:
//   - whole, then flushed: the reference event log;
//   - split into chunks (sizes from the first byte) copied through a scratch
//     buffer that is overwritten after each chunk: the log must not change;
//   - chunked with a flush after every chunk, and with a handler that throws
//     at one event (index from the second byte) and is fed on afterwards:
//     only memory safety and the event contracts are checked;
//   - each of these through the bulk feed too: whole, chunked, flushed after
//     every chunk and throwing, its log must equal the byte feed's.
// When bit 7 of the third byte is set, the input is fed 1 + (bits 0-5)
// times over, so that tag names, attribute values, texts and script strings
// run past their buffers (the deepest state chain still fits the state
// machine's inline block: its overflow blocks are left to the state machine's
// unit tests). The tokenizer's trace
// sink is a logger that takes every level; in the throwing run it throws
// too, which the scanner's destructors must swallow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "markup_tokenizer/html_parser.h"
#include "markup_tokenizer/trace_stream.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

// Takes every level; checks the lines and, when told, throws.
class CheckingLogger : public ap::TraceLoggerI {
 public:
  void write(const std::string& text, int level) override {
    if (level < ap::kTraceInfo || level > ap::kTraceDebug || text.empty()) std::abort();
    ++lines;
    if (fail) throw std::runtime_error("logger failure");
  }
  bool is_enabled(int) override { return true; }
  long lines = 0;
  bool fail = false;
};

CheckingLogger* InstallLogger() {
  static CheckingLogger* logger = [] {
    auto shared = boost::make_shared<CheckingLogger>();
    ap::set_trace_logger(shared);
    return shared.get();
  }();
  return logger;
}


// Checks the event contracts as they arrive.
class CheckingLog : public rzk::test::EventLog {
 public:
  explicit CheckingLog(long throw_at = -1) : throw_at_(throw_at) {}

  void on_tag_start(const std::wstring& name,
                    const ap::HtmlParser_ParserImpl::Attributes& attributes) override {
    if (name.size() > 1024) std::abort();
    for (const auto& attribute : attributes) {
      for (wchar_t ch : attribute.first) {
        if (ch >= 'A' && ch <= 'Z') std::abort();
      }
    }
    EventLog::on_tag_start(name, attributes);
  }
  void on_text(const wchar_t* text, unsigned count) override {
    if (count == 0 || count > 1024) std::abort();
    EventLog::on_text(text, count);
  }
  void on_script_text(const wchar_t* text, unsigned count) override {
    if (count > 1024) std::abort();
    EventLog::on_script_text(text, count);
  }

 protected:
  void Record(std::string event) override {
    if (seen_++ == throw_at_) throw std::runtime_error("handler failure");
    EventLog::Record(std::move(event));
  }

 private:
  long throw_at_;
  long seen_ = 0;
};

void Feed(ap::HtmlParser* parser, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    parser->feed(static_cast<wchar_t>(static_cast<int8_t>(data[i])));
}

std::vector<std::string> Chunked(const uint8_t* data, size_t size, bool scripts, size_t chunk,
                                 bool flush_each, long throw_at, bool bulk = false) {
  CheckingLog log(throw_at);
  ap::HtmlParser parser(&log, scripts);
  std::vector<uint8_t> scratch(chunk);
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    std::memcpy(scratch.data(), data + at, n);
    try {
      if (bulk) {
        parser.feed(reinterpret_cast<const char*>(scratch.data()), n);
      } else {
        Feed(&parser, scratch.data(), n);
      }
      if (flush_each) parser.flush();
    } catch (const std::runtime_error&) {
      // Fed on below: the parser must stay usable.
    }
    std::memset(scratch.data(), '<', scratch.size());
  }
  try {
    parser.flush();
  } catch (const std::runtime_error&) {
  }
  return log.events;
}

void Run(const uint8_t* data, size_t size, bool scripts, size_t chunk, long throw_at) {
  CheckingLog whole_log;
  {
    ap::HtmlParser parser(&whole_log, scripts);
    Feed(&parser, data, size);
    parser.flush();
  }
  if (Chunked(data, size, scripts, chunk, false, -1) != whole_log.events) std::abort();
  if (Chunked(data, size, scripts, chunk, false, -1, true) != whole_log.events) std::abort();
  if (Chunked(data, size, scripts, size + 1, false, -1, true) != whole_log.events) std::abort();
  if (Chunked(data, size, scripts, chunk, true, -1) !=
      Chunked(data, size, scripts, chunk, true, -1, true))
    std::abort();
  CheckingLogger* logger = InstallLogger();
  logger->fail = true;
  // The bulk feed fails at the byte the byte feed fails at, in the same state.
  if (Chunked(data, size, scripts, chunk, false, throw_at) !=
      Chunked(data, size, scripts, chunk, false, throw_at, true))
    std::abort();
  logger->fail = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  InstallLogger();
  const size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  const long throw_at = size > 1 ? data[1] : 0;

  std::vector<uint8_t> repeated;
  if (size > 2 && (data[2] & 0x80)) {
    const size_t times = 1 + (data[2] & 0x3F);
    for (size_t k = 0; k < times; ++k) repeated.insert(repeated.end(), data, data + size);
    data = repeated.data();
    size = repeated.size();
  }
  Run(data, size, true, chunk, throw_at);
  Run(data, size, false, chunk, throw_at);
  return 0;
}
