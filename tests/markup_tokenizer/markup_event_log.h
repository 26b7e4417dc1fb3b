// A tokenizer handler that records every event as one line of narrow text,
// and the two ways of feeding bytes, for tests, the fuzz target and the
// benchmark.
//
//   "S:name|attr=value|..."  on_tag_start
//   "E:name"                 on_tag_end
//   "T:text"                 on_text
//   "J:text"                 on_script_text
//
// Printable ASCII is kept; every other character, and '\', is written as
// "\x{hex}" of its 32-bit value.

#ifndef RZK_TESTS_MARKUP_TOKENIZER_MARKUP_EVENT_LOG_H_
#define RZK_TESTS_MARKUP_TOKENIZER_MARKUP_EVENT_LOG_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "markup_tokenizer/html_parser.h"

namespace rzk::test {

inline void AppendNarrow(std::string* out, const wchar_t* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const wchar_t ch = text[i];
    if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
      out->push_back(static_cast<char>(ch));
    } else {
      char escaped[20];
      std::snprintf(escaped, sizeof escaped, "\\x{%x}",
                    static_cast<unsigned>(static_cast<uint32_t>(ch)));
      out->append(escaped);
    }
  }
}

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  AppendNarrow(&out, text.data(), text.size());
  return out;
}

class EventLog : public ap::HtmlParser_ParserImpl::Handler {
 public:
  void on_tag_start(const std::wstring& name,
                    const ap::HtmlParser_ParserImpl::Attributes& attributes) override {
    // Built by appending only (prepending to a temporary trips a false
    // -Wrestrict in g++ 12 at -O3).
    std::string event = "S:";
    AppendNarrow(&event, name.data(), name.size());
    for (const auto& attribute : attributes) {
      event += '|';
      AppendNarrow(&event, attribute.first.data(), attribute.first.size());
      event += '=';
      AppendNarrow(&event, attribute.second.data(), attribute.second.size());
    }
    Record(std::move(event));
  }
  void on_tag_end(const std::wstring& name) override {
    std::string event = "E:";
    AppendNarrow(&event, name.data(), name.size());
    Record(std::move(event));
  }
  void on_text(const wchar_t* text, unsigned count) override {
    std::string event = "T:";
    AppendNarrow(&event, text, count);
    Record(std::move(event));
  }
  void on_script_text(const wchar_t* text, unsigned count) override {
    std::string event = "J:";
    AppendNarrow(&event, text, count);
    Record(std::move(event));
  }

  std::vector<std::string> events;

 protected:
  virtual void Record(std::string event) { events.push_back(std::move(event)); }
};

// A byte as the HTML binding feeds it: sign-extended to 32 bits.
inline wchar_t Widen(char byte) { return static_cast<wchar_t>(static_cast<signed char>(byte)); }

// Feeds bytes one at a time.
inline void FeedBytes(ap::HtmlParser* parser, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) parser->feed(Widen(data[i]));
}

inline void FeedBytes(ap::HtmlParser* parser, const std::string& bytes) {
  FeedBytes(parser, bytes.data(), bytes.size());
}

// The bulk feed over the same bytes.
inline void FeedBulk(ap::HtmlParser* parser, const char* data, size_t size) {
  parser->feed(data, size);
}

// The two feeds, for tests that run every case through both.
struct Feeder {
  const char* name;
  void (*feed)(ap::HtmlParser* parser, const char* data, size_t size);
};

inline constexpr Feeder kFeeders[] = {
    {"byte", static_cast<void (*)(ap::HtmlParser*, const char*, size_t)>(&FeedBytes)},
    {"bulk", &FeedBulk},
};

}  // namespace rzk::test

#endif  // RZK_TESTS_MARKUP_TOKENIZER_MARKUP_EVENT_LOG_H_
