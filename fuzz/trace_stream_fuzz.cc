// Fuzzes the trace stream and the multibyte conversion with arbitrary texts
// and arbitrary refusals of grows.
//
// Input: byte 0 and 1 are a bit pattern of refused grows; byte 2 picks the
// operation mix; the rest is text. Checked: no write lands outside a buffer
// the tracer gave (the buffers have exactly the size asked for), the line is
// exactly what was written when no grow was refused, and valid UTF-8 comes
// back unchanged through MultibyteToUtf16 and WriteWide. Last, the text is
// read as a program of stream operations (RunProgram): every write
// operation and every option (bases, show-base, adjustment, width, fill),
// checked against a model of the line.

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <typeinfo>

#include "runtime/host/tracer.h"
#include "runtime/result/result_codes.h"
#include "runtime/result/result_text.h"
#include "runtime/string/multibyte_to_utf16.h"
#include "runtime/trace/trace_stream.h"

namespace {

// Plays the host side of a trace record: it hands out the buffers, refuses grows by a bit pattern
// and keeps the submitted line. A test opens a record on it, writes through a stream, flushes, and
// then compares text() unless refused() is set. It lives on the caller's stack, so the reference
// counts are constant and Release frees nothing.
class FuzzTracer final : public oru::ITracer {
 public:
  explicit FuzzTracer(std::uint32_t refusals) : refusals_(refusals) {}

  std::uint32_t AddRef() noexcept override { return 1; }
  std::uint32_t Release() noexcept override { return 1; }
  oru::result_t QueryInterface(oru::iid_t, void**) noexcept override {
    return oru::kErrorInterfaceNotSupported;
  }

  oru::result_t GetRecord(std::uint32_t level, oru::TraceRecord* record,
                          std::uint64_t size) noexcept override {
    // Caps a buffer at 16 MiB. Going over counts as a refusal, so tests that ask refused() skip
    // the comparison.
    if (size > (1u << 24)) {
      refused_ = true;
      return oru::kErrorOutOfMemory;
    }
    if (level == oru::kTraceLevelGrow) {
      // Bit k decides grow k, wrapping after 32. With refusals_ 0b101, grows 0 and 2 are refused
      // and grow 1 is granted. Refused grows advance the counter too, so a retry meets the next
      // bit.
      const bool refuse = (refusals_ >> (grows_++ % 32)) & 1;
      if (refuse) {
        refused_ = true;
        return oru::kErrorTraceLevelProhibited;  // the old buffer stays
      }
      // The result goes to a local first: realloc keeps the old block alive when it fails, and
      // storing null in record->buffer would lose it.
      char* grown = static_cast<char*>(std::realloc(record->buffer, size));
      if (grown == nullptr) return oru::kErrorOutOfMemory;
      record->buffer = grown;
      size_ = size;
      return oru::kResultOk;
    }
    record->buffer = static_cast<char*>(std::malloc(size));
    size_ = size;
    return record->buffer != nullptr ? oru::kResultOk : oru::kErrorOutOfMemory;
  }

  oru::result_t SubmitRecord(char* buffer, std::uint64_t length) noexcept override {
    // size_ is the last size granted, so a greater length means the stream counted bytes it had no
    // room for; the copy below would read past the block.
    if (length > size_) std::abort();
    text_.assign(buffer, length);
    // Ownership ends here: the block came from GetRecord, and text_ keeps its own copy.
    std::free(buffer);
    return oru::kResultOk;
  }

  bool refused() const { return refused_; }
  const std::string& text() const { return text_; }

 private:
  std::uint32_t refusals_;
  std::uint32_t grows_ = 0;
  std::uint64_t size_ = 0;
  bool refused_ = false;
  std::string text_;
};

// Writes `text` in pieces chosen by `mix`; answers what the line must hold.
std::string WritePieces(oru::TraceStream& stream, const std::string& text, std::uint8_t mix) {
  std::string expected;
  std::size_t at = 0;
  std::size_t piece = 1 + mix % 97;
  while (at < text.size()) {
    const std::string part = text.substr(at, piece);
    at += part.size();
    // With mix 0 and ten bytes of text, the pieces are 1, 8 and 1 bytes long and end at 1, 9 and
    // 10. That gives WriteInteger(-499), WriteInteger(-491) and a WriteString of the last byte.
    // The integer and width cases use up their piece without writing it.
    switch ((mix + at) % 4) {
      case 0:
        // No width is pending here, so the two halves must join with nothing between them.
        stream.WritePadded(part.data(), part.size() / 2, part.data() + part.size() / 2,
                           part.size() - part.size() / 2);
        expected += part;
        break;
      case 1:
        stream.WriteInteger(static_cast<long long>(at) - 500);
        expected += std::to_string(static_cast<long long>(at) - 500);
        break;
      case 2: {
        // WriteString takes a C string and would stop at the first NUL, so NULs become '0' in both
        // the call and the expectation.
        std::string zeroFree = part;
        for (char& c : zeroFree) {
          if (c == '\0') c = '0';
        }
        stream.WriteString(zeroFree.c_str());
        expected += zeroFree;
        break;
      }
      default:
        // A five-byte piece sets width 8, giving seven spaces and the "w". That write uses the
        // width up, so the next piece starts unpadded.
        stream.set_width(static_cast<std::int64_t>(part.size()) + 3);
        stream.WriteString("w");
        expected += std::string(part.size() + 2, ' ') + "w";
        break;
    }
    // The leading 1 keeps the piece between 1 and 300 bytes; a zero piece would never advance the
    // loop.
    piece = 1 + (piece * 7 + mix) % 300;
  }
  return expected;
}


// The line that the program's operations must give.
class Model {
 public:
  // Appends one padded field. For width 8, prefix "0x" and text "1f", the pad is 4: kInternal
  // gives "0x", four fills, "1f"; kLeft puts the fills last; anything else puts them first.
  void Field(const std::string& prefix, const std::string& text, std::uint64_t units) {
    const std::uint64_t size = prefix.size() + units;
    std::uint64_t before = 0, internal = 0, after = 0;
    // The sign test comes before the cast, since a negative width would turn into a huge unsigned
    // one. Fields as wide as the width or wider are never cut.
    if (width > 0 && size < static_cast<std::uint64_t>(width)) {
      const std::uint64_t pad = static_cast<std::uint64_t>(width) - size;
      switch (flags & oru::TraceStream::kAdjustField) {
        case oru::TraceStream::kInternal:
          internal = pad;
          break;
        case oru::TraceStream::kLeft:
          after = pad;
          break;
        default:
          before = pad;
          break;
      }
    }
    // The width serves one field only and is dropped even when no padding was needed.
    width = 0;
    line.append(before, fill).append(prefix).append(internal, fill).append(text).append(after, fill);
  }

  // bits: the value as unsigned of its width.
  void Number(std::uint64_t bits, bool negative, std::uint64_t magnitude) {
    // Hex and octal show the bit pattern, decimal a sign and magnitude: an int of -1 is "ffffffff"
    // or "-1". A base field with no bit, or with both hex and octal, falls to decimal.
    switch (flags & oru::TraceStream::kBaseField) {
      case oru::TraceStream::kHex:
        // The prefix does not depend on the value, so zero with kShowBase is "0x0" here and "00"
        // in octal.
        Field(flags & oru::TraceStream::kShowBase ? "0x" : "", Digits(bits, 16), Digits(bits, 16).size());
        break;
      case oru::TraceStream::kOct:
        Field(flags & oru::TraceStream::kShowBase ? "0" : "", Digits(bits, 8), Digits(bits, 8).size());
        break;
      default:
        Field(negative ? "-" : "", Digits(magnitude, 10), Digits(magnitude, 10).size());
        break;
    }
  }

  static std::string Digits(std::uint64_t value, unsigned base) {
    std::string out;
    // The body runs once even for zero, which gives "0" and not an empty string.
    do {
      out.insert(out.begin(), "0123456789abcdef"[value % base]);
      value /= base;
    } while (value != 0);
    return out;
  }

  std::string line;
  // These defaults must equal the state of a newly opened stream, because a program may write
  // before it sets anything.
  std::uint32_t flags = oru::TraceStream::kSkipWhitespace | oru::TraceStream::kDec;
  std::int64_t width = 0;
  char fill = ' ';
};

// A text source that answers with an empty text: WriteResult must then leave out the parentheses,
// as it does with no source at all.
oru::ResultTextView EmptyText(oru::result_t) { return {"", 0}; }

// Reads the program's bytes; past the end, zeros.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t Byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  std::uint64_t Bytes(int n) {
    std::uint64_t value = 0;
    // Least significant byte first: bytes 34 12 read as 0x1234.
    for (int i = 0; i < n; ++i) value |= std::uint64_t{Byte()} << (8 * i);
    return value;
  }
  std::string Piece() {
    const std::size_t n = Byte() % 24;
    // at_ can run past the end, because the next line adds the full n even when fewer bytes were
    // left. Without the clamp, substr would throw std::out_of_range.
    std::string out = bytes_.substr(std::min(at_, bytes_.size()), n);
    at_ += n;
    for (char& c : out) {
      if (c == '\0') c = '0';
    }
    return out;
  }

 private:
  // Only a reference, so the program string must outlive the reader.
  const std::string& bytes_;
  std::size_t at_ = 0;
};

void RunProgram(const std::string& program, std::uint32_t refusals, bool utf8) {
  FuzzTracer tracer(refusals);
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, &tracer, 800) == nullptr) return;
  oru::TraceStream stream(&record);
  Model model;
  Reader in(program);
  static const std::uint32_t kBases[] = {0, oru::TraceStream::kDec, oru::TraceStream::kHex,
                                         oru::TraceStream::kOct,
                                         oru::TraceStream::kHex | oru::TraceStream::kOct};
  static const std::uint32_t kAdjusts[] = {0, oru::TraceStream::kInternal, oru::TraceStream::kLeft,
                                           oru::TraceStream::kRight,
                                           oru::TraceStream::kLeft | oru::TraceStream::kInternal};
  // Each round takes at least the operation byte, so the loop ends with the input; missing
  // operands read as zero.
  while (!in.done()) {
    switch (in.Byte() % 16) {
      case 0: {
        const std::uint8_t b = in.Byte();
        // Byte 0x89 (137) gives 137 % 5 = 2, hex; 137 / 5 % 5 = 2, left; and the top bit adds
        // kShowBase.
        const std::uint32_t flags = kBases[b % 5] | kAdjusts[(b / 5) % 5] |
                                    ((b & 0x80) ? oru::TraceStream::kShowBase : 0) |
                                    oru::TraceStream::kSkipWhitespace;
        stream.set_flags(flags);
        model.flags = flags;
        if (stream.flags() != flags) std::abort();
        break;
      }
      case 1: {
        // Ranges from -16 to 239, so zero and negative widths, which must not pad, come up too.
        const std::int64_t width = static_cast<std::int64_t>(in.Byte()) - 16;
        stream.set_width(width);
        model.width = width;
        break;
      }
      case 2: {
        const char fill = static_cast<char>(in.Byte());
        stream.set_fill(fill);
        model.fill = fill;
        if (stream.fill() != fill) std::abort();
        break;
      }
      case 3: {  // no write honours the precision
        const std::int64_t precision = in.Byte();
        stream.set_precision(precision);
        if (stream.precision() != precision) std::abort();
        break;
      }
      case 4: {
        const int value = static_cast<int>(static_cast<std::uint32_t>(in.Bytes(4)));
        stream.WriteInteger(value);
        // The bits are cut to 32 so that a negative int shows eight hex digits, not sixteen. The
        // magnitude is widened before negation, so INT_MIN gives 2147483648 without overflow.
        model.Number(static_cast<std::uint32_t>(value), value < 0,
                     value < 0 ? 0 - static_cast<std::uint64_t>(static_cast<long long>(value))
                               : static_cast<std::uint64_t>(value));
        break;
      }
      case 5: {
        const long long value = static_cast<long long>(in.Bytes(8));
        if (in.Byte() & 1) {
          stream.WriteInteger(value);
        } else {
          // The model expects the same digits as for long long, which relies on a 64-bit long.
          stream.WriteInteger(static_cast<long>(value));
        }
        const auto bits = static_cast<std::uint64_t>(value);
        model.Number(bits, value < 0, value < 0 ? 0 - bits : bits);
        break;
      }
      case 6: {
        const std::uint64_t value = in.Bytes(8);
        switch (in.Byte() % 3) {
          case 0:
            stream.WriteInteger(static_cast<unsigned>(value));
            model.Number(static_cast<std::uint32_t>(value), false, static_cast<std::uint32_t>(value));
            break;
          case 1:
            stream.WriteInteger(static_cast<unsigned long>(value));
            model.Number(value, false, value);
            break;
          default:
            stream.WriteInteger(static_cast<unsigned long long>(value));
            model.Number(value, false, value);
            break;
        }
        break;
      }
      case 7: {
        const std::uint64_t address = in.Bytes(8);
        stream.WritePointer(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)));
        const std::string digits = Model::Digits(address, 16);
        // Pointers are hex with "0x" whatever the base flags say, but width, fill and adjustment
        // still apply.
        model.Field("0x", digits, digits.size());
        break;
      }
      case 8: {
        const auto result = static_cast<oru::result_t>(in.Bytes(4));
        const std::uint8_t which = in.Byte() % 3;
        oru::ResultFormat format{result, which == 0   ? nullptr
                                         : which == 1 ? &oru::GetResultText
                                                      : &EmptyText};
        stream.WriteResult(format);
        const std::string digits = Model::Digits(result, 16);
        // Appended without Field: a result code ignores the width and leaves it pending for the
        // next field. The digits are zero-filled to eight, so 5 shows as "0x00000005".
        model.line += "0x" + std::string(8 - digits.size(), '0') + digits;
        if (format.text != nullptr) {
          const oru::ResultTextView text = format.text(result);
          if (text.text != nullptr && text.length != 0) {
            model.line += " (" + std::string(text.text, text.length) + ")";
          }
        }
        break;
      }
      case 9: {
        const std::string file = in.Piece(), expression = in.Piece();
        const bool null_file = (in.Byte() & 1) != 0;
        const auto line = static_cast<std::int32_t>(in.Bytes(2)) - 100;
        const oru::CheckLocation location{null_file ? nullptr : file.c_str(), line,
                                          expression.c_str(), "bool"};
        stream.WriteCheckHeader(location);
        const std::string shown_file = null_file ? "(null)" : file;
        model.Field("", shown_file, shown_file.size());
        model.Field("", ":", 1);
        model.Number(static_cast<std::uint32_t>(line), line < 0,
                     line < 0 ? 0 - static_cast<std::uint64_t>(static_cast<long long>(line))
                              : static_cast<std::uint64_t>(line));
        model.Field("", "(", 1);
        model.Field("", expression, expression.size());
        model.Field("", "),(", 3);
        model.Field("", "bool", 4);
        model.Field("", ") failed: ", 10);
        break;
      }
      case 10: {
        const std::uint64_t n = in.Byte();
        const std::uint8_t b = in.Byte();
        // Bytes from 0xF0 up become lone surrogates, 0xD8F0 to 0xD8FF, which have no multibyte
        // form.
        const wchar_t c = b < 0xF0 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(0xD800 + b);
        const std::uint64_t written = stream.WriteRepeated(n, c);
        if (utf8) {
          // Only characters that fit one UTF-8 byte are repeated; for others the call must report
          // 0 and write nothing.
          const std::uint64_t expected = (n != 0 && c < 0x80) ? n : 0;
          if (written != expected && !tracer.refused()) std::abort();
          model.line.append(expected, static_cast<char>(c));
        } else {
          // Without the UTF-8 locale the outcome for c is not predicted, so the model takes the
          // reported count.
          model.line.append(written, static_cast<char>(c));
        }
        break;
      }
      case 11: {
        const std::uint64_t n = in.Byte();
        stream.WriteFill(n);
        model.line.append(n, model.fill);
        break;
      }
      case 12: {
        const std::string text = in.Piece();
        stream.WriteString(text.c_str());
        model.Field("", text, text.size());
        break;
      }
      case 13: {
        const std::string prefix = in.Piece(), text = in.Piece();
        stream.WritePadded(prefix.data(), prefix.size(), text.data(), text.size());
        model.Field(prefix, text, text.size());
        break;
      }
      case 14: {  // ASCII units only: the model needs no UTF-8 here
        const std::string prefix = in.Piece(), text = in.Piece();
        std::u16string units;
        std::string narrow;
        for (const char c : text) {
          // A byte 0x80 becomes a NUL unit here. That is fine, as WriteWide is given lengths and
          // the model keeps the same byte.
          units.push_back(static_cast<char16_t>(c & 0x7F));
          narrow.push_back(static_cast<char>(c & 0x7F));
        }
        stream.WriteWide(prefix.data(), prefix.size(), units.data(), units.size());
        model.Field(prefix, narrow, units.size());
        break;
      }
      default: {
        const std::uint64_t n = in.Byte() % 40;
        char* at = stream.Reserve(n);
        // Reserve counts the bytes as written, so they must be filled at once. Null means no room
        // was given; the model then goes wrong, but the refusal cancels the comparison.
        if (at != nullptr) std::memset(at, 'r', n);
        model.line.append(n, 'r');
        break;
      }
    }
  }
  if (stream.length() > stream.capacity()) std::abort();
  // Read before Flush, so a refusal during Flush itself would not excuse a mismatch.
  const bool refused = tracer.refused();
  stream.Flush();
  if (!refused && tracer.text() != model.line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The locale is process-wide, so it is set once and the answer kept for all inputs. Without it
  // the round trip is skipped.
  static const bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  // Only the low 16 bits are filled: grows 16 to 31 are always granted, and then the pattern
  // repeats.
  const std::uint32_t refusals = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
  const std::uint8_t mix = data[2];
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  {
    FuzzTracer tracer(refusals);
    oru::TraceRecord record;
    if (oru::OpenTraceRecord(&record, &tracer, 700) != nullptr) {
      oru::TraceStream stream(&record);
      const std::string expected = WritePieces(stream, text, mix);
      stream.Flush();
      if (!tracer.refused() && tracer.text() != expected) std::abort();
    }
  }

  // Wide text of arbitrary units, lone surrogates included.
  {
    FuzzTracer tracer(refusals);
    oru::TraceRecord record;
    if (oru::OpenTraceRecord(&record, &tracer, 700) != nullptr) {
      oru::TraceStream stream(&record);
      // An odd last byte is dropped by the halving. The resulting text is not compared; this block
      // exercises only the buffer bounds.
      stream.WriteWide("<", 1, reinterpret_cast<const char16_t*>(text.data()), text.size() / 2);
      stream.Flush();
    }
  }

  // Valid UTF-8 survives the round trip.
  if (utf8) {
    // The conversion reads a C string, so the text is cut at its first NUL to keep the final
    // comparison fair.
    std::string zeroFree = text.substr(0, text.find('\0'));
    try {
      const oru::wstring_t wide = oru::detail::MultibyteToUtf16(zeroFree.c_str());
      // Pattern 0 refuses no grow, so the line is compared without asking refused(). Text that
      // makes the conversion throw std::bad_cast is skipped.
      FuzzTracer tracer(0);
      oru::TraceRecord record;
      if (oru::OpenTraceRecord(&record, &tracer, 700) != nullptr) {
        oru::TraceStream stream(&record);
        stream.WriteWide(nullptr, 0, wide.data(), wide.size());
        stream.Flush();
        if (tracer.text() != zeroFree) std::abort();
      }
    } catch (const std::bad_cast&) {
    }
  }

  RunProgram(text, refusals, utf8);
  return 0;
}
