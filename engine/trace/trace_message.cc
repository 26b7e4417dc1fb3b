/*
 * Builds one trace line piece by piece in text_, each call returning the object so that calls
 * chain. No call throws: a piece that cannot be stored is dropped and the line goes on without it.
 * Literal text goes in whole, while values and URLs are cut to a fixed length and a URL's password
 * is masked first.
 */
#include "engine/trace/trace_message.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "url_database/url_password.h"

namespace ml {
namespace {

constexpr int kMaxValue = 511;  // longest value text kept whole
// 508 bytes plus the three dots make 511, so a cut value is as long as the longest whole one.
constexpr int kCutValue = 508;  // what is kept of a longer one, before "..."

}  // namespace

TraceMessage& TraceMessage::appendText(const char* text) noexcept {
  if (text == nullptr) return *this;
  try {
    text_.append(text);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return *this;
}

TraceMessage& TraceMessage::appendText(const char* text, std::size_t size) noexcept {
  if (text == nullptr) return *this;
  try {
    text_.append(text, size);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return *this;
}

TraceMessage& TraceMessage::append(const char* value) noexcept {
  if (value == nullptr) value = "(null)";
  // As "%s" into the 512-byte buffer: a longer value is cut.
  const std::size_t length = strnlen(value, kMaxValue + 1);
  if (length > std::size_t(kMaxValue)) {
    appendText(value, kCutValue);
    return appendText("...");
  }
  return appendText(value, length);
}

TraceMessage& TraceMessage::appendUrl(const char* url) noexcept {
  if (url == nullptr) return append(url);
  const std::size_t length = std::strlen(url);
  const um::PasswordSpan password = um::FindUrlPassword(url, length);
  // An end of 0 means that no password was found.
  if (password.end == 0) return append(url);
  // Only the first kMaxValue + 1 bytes of the masked text can be written.
  constexpr std::size_t kKept = kMaxValue + 1;
  std::string masked;
  try {
    masked.assign(url, std::min<std::size_t>(password.begin, kKept));
    masked.append("***");
    const std::size_t tail = length - password.end;
    // With a password at bytes 20 to 28, 20 bytes and "***" leave room for 489 of the tail. The
    // 512th byte lets append see that the text is too long and add its dots.
    if (masked.size() < kKept) {
      masked.append(url + password.end, std::min(tail, kKept - masked.size()));
    }
  } catch (...) {
    return *this;  // the value is dropped rather than written in the clear
  }
  return append(masked.c_str());
}

TraceMessage& TraceMessage::appendNumber(std::uint32_t value, const char* format) noexcept {
  if (format == nullptr) format = "%u";
  const bool isUnsigned = std::strcmp(format, "%u") == 0;
  const bool isSigned = !isUnsigned && std::strcmp(format, "%d") == 0;
  if (isUnsigned || isSigned) {
    const std::to_chars_result done =
        isSigned ? std::to_chars(buffer_, buffer_ + sizeof(buffer_), std::int32_t(value))
                 : std::to_chars(buffer_, buffer_ + sizeof(buffer_), value);
    // to_chars writes no terminating NUL, so the length is passed along.
    return appendText(buffer_, std::size_t(done.ptr - buffer_));
  }
  const int length = std::snprintf(buffer_, sizeof(buffer_), format, value);
  if (length <= 0) return *this;
  // snprintf answers the length it wanted, which can exceed the buffer; the text then ends one
  // byte short of it, before the NUL.
  return appendText(buffer_, std::size_t(length) < sizeof(buffer_) ? std::size_t(length)
                                                                   : sizeof(buffer_) - 1);
}

TraceMessage& TraceMessage::appendNumber64(std::uint64_t value) noexcept {
  const int length =
      std::snprintf(buffer_, sizeof(buffer_), "%llu", static_cast<unsigned long long>(value));
  // The length is not clipped here, so buffer_ must hold 20 digits and a NUL.
  return length > 0 ? appendText(buffer_, std::size_t(length)) : *this;
}

}  // namespace ml
