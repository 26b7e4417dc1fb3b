// The trace statement: one line written into a record of the host's tracer.
//
//   oru::TraceRecord record;
//   if (oru::OpenTraceRecord(&record, tracer, 700) != nullptr) {
//     oru::TraceStream stream(&record);
//     stream.WriteString("Items found: ").WriteInteger(count);
//     stream.Flush();
//   }
//
// Nothing is formatted for a level that the tracer does not trace. The stream
// writes straight into the tracer's buffer (512 bytes at first) and enlarges
// it by asking the tracer again at level 1000, relying on the tracer to keep
// the text written so far. When the tracer refuses, the text written so far
// is dropped and the statement goes on. The stream never throws and never
// allocates; the text is not NUL-terminated.
//
// Thread safety: a record and its stream belong to the one thread that runs
// the statement.

#ifndef RZK_RUNTIME_TRACE_TRACE_STREAM_H_
#define RZK_RUNTIME_TRACE_TRACE_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "runtime/host/tracer.h"
#include "runtime/host/types.h"
#include "runtime/result/result_text.h"

namespace oru {

class Exception;

// Levels of the framework's own lines.
inline constexpr std::uint32_t kTraceLevelError = 300;
inline constexpr std::uint32_t kTraceLevelProgress = 700;
inline constexpr std::uint32_t kTraceLevelDetail = 800;
// Initial size of a record.
inline constexpr std::uint64_t kTraceRecordSize = 512;

// A result code and the function that gives its text (or null for none).
struct ResultFormat {
  result_t result;
  ResultTextView (*text)(result_t);
};

// Where a check failed; the check types in use are "ORU_SUCCEEDED(_result)"
// (a call answered a failure code) and "bool" (a condition was false).
struct CheckLocation {
  const char* file;
  std::int32_t line;
  const char* expression;
  const char* checkType;
};

// Asks `tracer` for a 512-byte record at `level`. Answers `record` when it
// holds a buffer (and then its tracer is set), else null; a null tracer
// gives null.
TraceRecord* OpenTraceRecord(TraceRecord* record, ITracer* tracer, std::uint32_t level) noexcept;

class TraceStream {
 public:
  // Format flags, with the standard stream values.
  static constexpr std::uint32_t kDec = 0x2;
  static constexpr std::uint32_t kHex = 0x8;
  static constexpr std::uint32_t kInternal = 0x10;
  static constexpr std::uint32_t kLeft = 0x20;
  static constexpr std::uint32_t kOct = 0x40;
  static constexpr std::uint32_t kRight = 0x80;
  static constexpr std::uint32_t kShowBase = 0x200;
  static constexpr std::uint32_t kSkipWhitespace = 0x1000;
  static constexpr std::uint32_t kBaseField = kDec | kHex | kOct;
  static constexpr std::uint32_t kAdjustField = kInternal | kLeft | kRight;

  // Over an opened record. A record without a buffer gives a stream whose
  // every write asks the tracer first (and is dropped without one).
  explicit TraceStream(TraceRecord* record) noexcept;

  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

  // The text up to its NUL ("(null)" for a null pointer), as one field.
  TraceStream& WriteString(const char* text) noexcept;
  // Prefix, then text, as one field padded to the width.
  void WritePadded(const char* prefix, std::uint64_t prefixLength, const char* text,
                   std::uint64_t length) noexcept;
  // Prefix, then the UTF-16 text as UTF-8 (surrogate pairs joined, any other
  // unit written as its own value), as one field; the field's size for
  // padding counts 16-bit units.
  void WriteWide(const char* prefix, std::uint64_t prefixLength, const char16_t* text,
                 std::uint64_t count) noexcept;

  // A number by the base field of the flags, as one field.
  TraceStream& WriteInteger(int value) noexcept;
  TraceStream& WriteInteger(unsigned value) noexcept;
  TraceStream& WriteInteger(long value) noexcept;
  TraceStream& WriteInteger(unsigned long value) noexcept;
  TraceStream& WriteInteger(long long value) noexcept;
  TraceStream& WriteInteger(unsigned long long value) noexcept;

  // "0x" and lower-case hex digits without leading zeros, as one field.
  TraceStream& WritePointer(const void* address) noexcept;

  // "0x", 8 lower-case hex digits, then " (" text ")" when there is a text.
  TraceStream& WriteResult(ResultFormat format) noexcept;

  // file ":" line "(" expression "),(" check type ") failed: "
  TraceStream& WriteCheckHeader(const CheckLocation& location) noexcept;

  // The exception's message, source file and line, as one field; defined
  // beside the framework exceptions.
  TraceStream& WriteException(const Exception& exception) noexcept;

  // `n` copies of the fill character.
  void WriteFill(std::uint64_t n) noexcept;
  // `n` copies of `c` narrowed to one byte in the current locale; answers n,
  // or 0 when `c` does not narrow to exactly one byte or nothing was written.
  std::uint64_t WriteRepeated(std::uint64_t n, wchar_t c) noexcept;

  // Room for `n` bytes at the end of the text: adds n to the length and
  // answers where to write them, or null when the tracer refused to grow
  // (the text written so far is then dropped) or the size would wrap.
  char* Reserve(std::uint64_t n) noexcept;

  // Hands the text to the tracer; the last call of the statement.
  void Flush() noexcept;

  std::uint32_t flags() const noexcept { return flags_; }
  void set_flags(std::uint32_t flags) noexcept { flags_ = flags; }
  std::int64_t precision() const noexcept { return precision_; }
  void set_precision(std::int64_t precision) noexcept { precision_ = precision; }
  std::int64_t width() const noexcept { return width_; }
  void set_width(std::int64_t width) noexcept { width_ = width; }
  char fill() const noexcept { return fill_; }
  void set_fill(char fill) noexcept { fill_ = fill; }

  const char* buffer() const noexcept { return buffer_; }
  std::uint64_t capacity() const noexcept { return capacity_; }
  std::uint64_t length() const noexcept { return length_; }

 private:
  struct FieldPadding {
    std::uint64_t before;    // ahead of the prefix
    std::uint64_t internal;  // between prefix and text
    std::uint64_t after;     // behind the text
  };

  // Appends bytes without padding.
  void Append(const char* bytes, std::uint64_t n) noexcept;
  // Splits the padding of a field of `size` by the adjust field, and sets
  // the width back to 0.
  FieldPadding TakePadding(std::uint64_t size) noexcept;
  // Opens a field of a prefix and `textLength` counted units: writes the
  // leading fill, the prefix and the internal fill, and answers the padding
  // whose `after` fill the caller writes behind the text.
  FieldPadding OpenField(const char* prefix, std::uint64_t prefixLength,
                         std::uint64_t textLength) noexcept;
  // `asUnsigned` is the value as unsigned of its width (bases 8 and 16);
  // `magnitude` and `negative` serve base 10.
  void WriteNumber(std::uint64_t asUnsigned, bool negative, std::uint64_t magnitude) noexcept;

  TraceRecord* record_;
  char* buffer_;
  std::uint64_t capacity_;
  std::uint64_t length_;
  std::uint32_t flags_;
  std::int64_t precision_;
  std::int64_t width_;
  char fill_;
};

}  // namespace oru

#endif  // RZK_RUNTIME_TRACE_TRACE_STREAM_H_
