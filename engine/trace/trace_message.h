// Builder of engine trace texts: fixed parts appended as they are, values
// formatted with a printf format into a 512-byte buffer first. A value whose
// text would exceed 511 characters is cut to 508 characters and "...".
//
// Never throws: an allocation failure stops the text where it was, and the
// text is traced as far as it was built.
//
//   ml::TraceMessage m;
//   m << "Setting research level to "; m.appendNumber(level, "%d");
//   tracer.trace(m.c_str(), 800);

#ifndef RZK_ENGINE_TRACE_TRACE_MESSAGE_H_
#define RZK_ENGINE_TRACE_TRACE_MESSAGE_H_

#include <cstdint>
#include <string>

namespace ml {

class TraceMessage {
 public:
  TraceMessage() = default;
  explicit TraceMessage(const char* text) { appendText(text); }

  // A fixed part, as it is (null appends nothing).
  TraceMessage& appendText(const char* text) noexcept;
  TraceMessage& appendText(const char* text, std::size_t size) noexcept;
  // A string value through "%s"; null is written "(null)".
  TraceMessage& append(const char* value) noexcept;
  // A URL value as append() writes it, with the password of its user
  // information written "***".
  TraceMessage& appendUrl(const char* url) noexcept;
  // A number through the given format ("%u" or "%d").
  TraceMessage& appendNumber(std::uint32_t value, const char* format = "%u") noexcept;
  TraceMessage& appendSigned(std::int32_t value) noexcept { return appendNumber(std::uint32_t(value), "%d"); }
  // A 64-bit count in decimal.
  TraceMessage& appendNumber64(std::uint64_t value) noexcept;

  TraceMessage& operator<<(const char* text) noexcept { return appendText(text); }
  TraceMessage& operator<<(const std::string& text) noexcept {
    return appendText(text.data(), text.size());
  }

  const char* c_str() const noexcept { return text_.c_str(); }
  const std::string& str() const noexcept { return text_; }

 private:
  std::string text_;
  char buffer_[512];
};

}  // namespace ml

#endif  // RZK_ENGINE_TRACE_TRACE_MESSAGE_H_
