// Feeds arbitrary bytes, sign-extended to 32 bits as the HTML binding does,
// into an HTML parser with scripts on:
//   - whole, then flushed: the reference event log;
//   - split into chunks (sizes from the first byte) copied through a scratch
//     buffer that is overwritten after each chunk: the log must not change;
//   - chunked with a flush after every chunk, and with a handler that throws
//     at one event (index from the second byte) and is fed on afterwards:
//     only memory safety and the event contracts are checked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "markup_tokenizer/html_parser.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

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

std::vector<std::string> Chunked(const uint8_t* data, size_t size, size_t chunk, bool flush_each,
                                 long throw_at) {
  CheckingLog log(throw_at);
  ap::HtmlParser parser(&log, true);
  std::vector<uint8_t> scratch(chunk);
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    std::memcpy(scratch.data(), data + at, n);
    try {
      Feed(&parser, scratch.data(), n);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  const long throw_at = size > 1 ? data[1] : 0;

  CheckingLog whole_log;
  {
    ap::HtmlParser parser(&whole_log, true);
    Feed(&parser, data, size);
    parser.flush();
  }
  if (Chunked(data, size, chunk, false, -1) != whole_log.events) std::abort();
  Chunked(data, size, chunk, true, -1);
  Chunked(data, size, chunk, false, throw_at);
  return 0;
}
