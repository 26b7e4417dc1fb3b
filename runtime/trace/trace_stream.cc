/*
 * Turns the pieces of a trace statement into bytes placed directly in a tracer's record.
 * OpenTraceRecord fetches the record, the writers format into it, and Flush submits it. Room for
 * text comes from Reserve, which alone advances length_ and asks for growth; when it answers null,
 * the piece is left out. A padded field runs OpenField, the text, then the trailing fill. The
 * width is used up by one such field, while flags and fill stay until changed.
 */
#include "runtime/trace/trace_stream.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "runtime/result/result_codes.h"

namespace oru {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Digits of `value` in `base`, most significant first, at least one; written
// backwards into the end of `out` (room for 64 binary digits); answers the
// first digit.
char* FormatDigits(std::uint64_t value, unsigned base, char* outEnd) {
  char* p = outEnd;
  // The body runs once even for zero, which gives "0". For 31 in base 16 it stores 'f', then '1'
  // in front of it, and p ends on the '1'.
  do {
    *--p = kDigits[value % base];
    value /= base;
  } while (value != 0);
  return p;
}

}  // namespace

TraceRecord* OpenTraceRecord(TraceRecord* record, ITracer* tracer, std::uint32_t level) noexcept {
  if (tracer == nullptr || record == nullptr) return nullptr;
  // Cleared before the call so that a leftover pointer cannot pass the check below when the tracer
  // answers OK without supplying a buffer.
  record->buffer = nullptr;
  const result_t result = tracer->GetRecord(level, record, kTraceRecordSize);
  if (result != kResultOk || record->buffer == nullptr) return nullptr;
  record->tracer = tracer;
  return record;
}

TraceStream::TraceStream(TraceRecord* record) noexcept
    : record_(record),
      buffer_(record->buffer),
      // Without a buffer there is no room: the first write asks the tracer.
      capacity_(record->buffer != nullptr ? kTraceRecordSize : 0),
      length_(0),
      flags_(kSkipWhitespace | kDec),
      precision_(6),
      width_(0),
      fill_(' ') {}

char* TraceStream::Reserve(std::uint64_t n) noexcept {
  const std::uint64_t needed = length_ + n;
  if (needed < length_) return nullptr;  // the size would wrap: skip the piece
  if (needed <= capacity_) {
    char* at = buffer_ + length_;
    length_ = needed;
    return at;
  }
  // Doubling saves tracer calls, and the guard stops it from wrapping. At length 500 of 512, 20
  // more bytes need 520 and ask for 1024; 2000 more need 2500, which exceeds the doubled size and
  // is asked for as it is.
  std::uint64_t capacity = capacity_ > UINT64_MAX / 2 ? UINT64_MAX : 2 * capacity_;
  if (capacity < needed) capacity = needed;
  ITracer* tracer = record_->tracer;
  // The tracer keeps the text while it enlarges the record (level 1000).
  if (tracer != nullptr && tracer->GetRecord(kTraceLevelGrow, record_, capacity) == kResultOk &&
      record_->buffer != nullptr) {
    // Growth may move the text, so the pointer is read again from the record; an address from an
    // earlier Reserve must not be used after this.
    buffer_ = record_->buffer;
    capacity_ = capacity;
    char* at = buffer_ + length_;
    length_ = needed;
    return at;
  }
  // Refused: the text starts over at length 0, and capacity 0 makes the next non-empty piece ask
  // the tracer again.
  buffer_ = record_->buffer;
  capacity_ = 0;
  length_ = 0;
  return nullptr;
}

void TraceStream::Append(const char* bytes, std::uint64_t n) noexcept {
  // Fields without a prefix pass null with length 0; returning here keeps that null away from
  // memcpy.
  if (n == 0) return;
  char* at = Reserve(n);
  if (at != nullptr) std::memcpy(at, bytes, n);
}

void TraceStream::WriteFill(std::uint64_t n) noexcept {
  if (n == 0) return;
  char* at = Reserve(n);
  if (at != nullptr) std::memset(at, fill_, n);
}

std::uint64_t TraceStream::WriteRepeated(std::uint64_t n, wchar_t c) noexcept {
  char narrow[MB_LEN_MAX];
  std::mbstate_t state{};
  if (std::wcrtomb(narrow, c, &state) != 1) return 0;
  if (n == 0) return 0;
  char* at = Reserve(n);
  if (at == nullptr) return 0;
  std::memset(at, narrow[0], n);
  return n;
}

TraceStream::FieldPadding TraceStream::TakePadding(std::uint64_t size) noexcept {
  FieldPadding padding = {0, 0, 0};
  if (width_ > 0 && size < static_cast<std::uint64_t>(width_)) {
    const std::uint64_t pad = static_cast<std::uint64_t>(width_) - size;
    switch (flags_ & kAdjustField) {
      // With width 8, fill '0' and the hex field 0x1f, four fills go between prefix and digits:
      // 0x00001f.
      case kInternal:
        padding.internal = pad;
        break;
      case kLeft:
        padding.after = pad;
        break;
      default:
        padding.before = pad;
        break;
    }
  }
  // Reset even if the field needed no padding, so that its width does not reach the following
  // field.
  width_ = 0;
  return padding;
}

TraceStream::FieldPadding TraceStream::OpenField(const char* prefix, std::uint64_t prefixLength,
                                                 std::uint64_t textLength) noexcept {
  std::uint64_t size = prefixLength + textLength;
  // A wrapped sum would look short and draw padding; the largest size draws none.
  if (size < prefixLength) size = UINT64_MAX;
  const FieldPadding padding = TakePadding(size);
  WriteFill(padding.before);
  Append(prefix, prefixLength);
  WriteFill(padding.internal);
  return padding;
}

void TraceStream::WritePadded(const char* prefix, std::uint64_t prefixLength, const char* text,
                              std::uint64_t length) noexcept {
  const FieldPadding padding = OpenField(prefix, prefixLength, length);
  Append(text, length);
  WriteFill(padding.after);
}

TraceStream& TraceStream::WriteString(const char* text) noexcept {
  if (text == nullptr) text = "(null)";
  WritePadded(nullptr, 0, text, std::strlen(text));
  return *this;
}

void TraceStream::WriteWide(const char* prefix, std::uint64_t prefixLength, const char16_t* text,
                            std::uint64_t count) noexcept {
  const FieldPadding padding = OpenField(prefix, prefixLength, count);

  // First pass: the UTF-8 length, so that one Reserve takes it all.
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  // At most 3 bytes per unit: bytes cannot wrap for any count that fits in
  // memory; a bogus count is caught by the size check in Reserve.
  char* out = bytes == 0 ? nullptr : Reserve(bytes);
  if (out != nullptr) {
    // This pass has to make the same pair and length choices as the first one, because it writes
    // unchecked into exactly the bytes reserved.
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        // The constant is 0xD800 * 1024 + 0xDC00 - 0x10000, so one subtraction removes both
        // surrogate bases and adds the 0x10000 offset. D83D DE00 gives 56685568 + 56832 - 56613888
        // = 128512, that is U+1F600.
        c = c * 1024 + text[i + 1] - 56613888;
        ++i;
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x80) {
        *out++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }
  WriteFill(padding.after);
}

void TraceStream::WriteNumber(std::uint64_t asUnsigned, bool negative,
                              std::uint64_t magnitude) noexcept {
  char digits[64];
  char* end = digits + sizeof(digits);
  const char* prefix = nullptr;
  std::uint64_t prefixLength = 0;
  const char* first;
  switch (flags_ & kBaseField) {
    case kHex:
      first = FormatDigits(asUnsigned, 16, end);
      if (flags_ & kShowBase) {
        prefix = "0x";
        prefixLength = 2;
      }
      break;
    case kOct:
      first = FormatDigits(asUnsigned, 8, end);
      if (flags_ & kShowBase) {
        prefix = "0";
        prefixLength = 1;
      }
      break;
    default:
      first = FormatDigits(magnitude, 10, end);
      if (negative) {
        prefix = "-";
        prefixLength = 1;
      }
      break;
  }
  WritePadded(prefix, prefixLength, first, static_cast<std::uint64_t>(end - first));
}

TraceStream& TraceStream::WriteInteger(int value) noexcept {
  // Made unsigned at 32 bits first; widening the int directly would sign-extend it and print
  // sixteen hex digits for -1 instead of ffffffff.
  const auto bits = static_cast<std::uint32_t>(value);
  // Widened before the negation, as -2147483648 has no positive int; the result is 2147483648.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(static_cast<long long>(value)) : bits;
  WriteNumber(bits, value < 0, magnitude);
  return *this;
}

TraceStream& TraceStream::WriteInteger(unsigned value) noexcept {
  WriteNumber(value, false, value);
  return *this;
}

TraceStream& TraceStream::WriteInteger(long value) noexcept {
  return WriteInteger(static_cast<long long>(value));
}

TraceStream& TraceStream::WriteInteger(unsigned long value) noexcept {
  WriteNumber(value, false, value);
  return *this;
}

TraceStream& TraceStream::WriteInteger(long long value) noexcept {
  const auto bits = static_cast<std::uint64_t>(value);
  // The most negative value keeps its true magnitude: 0 - bits wraps to it.
  WriteNumber(bits, value < 0, value < 0 ? 0 - bits : bits);
  return *this;
}

TraceStream& TraceStream::WriteInteger(unsigned long long value) noexcept {
  WriteNumber(value, false, value);
  return *this;
}

TraceStream& TraceStream::WritePointer(const void* address) noexcept {
  char digits[16];
  char* end = digits + sizeof(digits);
  const char* first = FormatDigits(reinterpret_cast<std::uintptr_t>(address), 16, end);
  WritePadded("0x", 2, first, static_cast<std::uint64_t>(end - first));
  return *this;
}

// Writes without field padding, so a pending width stays set for the next field.
TraceStream& TraceStream::WriteResult(ResultFormat format) noexcept {
  Append("0x", 2);
  char digits[8];
  char* end = digits + sizeof(digits);
  const char* first = FormatDigits(format.result, 16, end);
  const auto count = static_cast<std::uint64_t>(end - first);
  // FormatDigits drops leading zeros; a code of 0x57 yields two digits and gets six zeros here.
  WriteRepeated(8 - count, L'0');
  Append(first, count);
  if (format.text != nullptr) {
    const ResultTextView text = format.text(format.result);
    if (text.text != nullptr && text.length != 0) {
      Append(" (", 2);
      Append(text.text, text.length);
      Append(")", 1);
    }
  }
  return *this;
}

// Made of ordinary fields: a pending width pads the file name only, the base flags also apply to
// the line number, and null strings come out as "(null)".
TraceStream& TraceStream::WriteCheckHeader(const CheckLocation& location) noexcept {
  WriteString(location.file);
  WriteString(":");
  WriteInteger(location.line);
  WriteString("(");
  WriteString(location.expression);
  WriteString("),(");
  WriteString(location.checkType);
  WriteString(") failed: ");
  return *this;
}

void TraceStream::Flush() noexcept {
  // capacity_ and length_ keep their values, so nothing may be written after this: Reserve could
  // answer an address formed from the null buffer_.
  buffer_ = nullptr;
  char* buffer = record_->buffer;
  if (buffer == nullptr) return;
  // Detached before submission, so a second Flush finds no buffer and returns without submitting
  // again.
  record_->buffer = nullptr;
  if (record_->tracer != nullptr) record_->tracer->SubmitRecord(buffer, length_);
}

}  // namespace oru
