// Fuzzes the trace stream and the multibyte conversion with arbitrary texts
// and arbitrary refusals of grows.
//
// Input: byte 0 and 1 are a bit pattern of refused grows; byte 2 picks the
// operation mix; the rest is text. Checked: no write lands outside a buffer
// the tracer gave (the buffers have exactly the size asked for), the line is
// exactly what was written when no grow was refused, and valid UTF-8 comes
// back unchanged through MultibyteToUtf16 and WriteWide.

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "runtime/host/tracer.h"
#include "runtime/result/result_codes.h"
#include "runtime/string/multibyte_to_utf16.h"
#include "runtime/trace/trace_stream.h"

namespace {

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
    if (size > (1u << 24)) {
      refused_ = true;
      return oru::kErrorOutOfMemory;
    }
    if (level == oru::kTraceLevelGrow) {
      const bool refuse = (refusals_ >> (grows_++ % 32)) & 1;
      if (refuse) {
        refused_ = true;
        return oru::kErrorTraceLevelProhibited;  // the old buffer stays
      }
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
    if (length > size_) std::abort();
    text_.assign(buffer, length);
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
    switch ((mix + at) % 4) {
      case 0:
        stream.WritePadded(part.data(), part.size() / 2, part.data() + part.size() / 2,
                           part.size() - part.size() / 2);
        expected += part;
        break;
      case 1:
        stream.WriteInteger(static_cast<long long>(at) - 500);
        expected += std::to_string(static_cast<long long>(at) - 500);
        break;
      case 2: {
        std::string zeroFree = part;
        for (char& c : zeroFree) {
          if (c == '\0') c = '0';
        }
        stream.WriteString(zeroFree.c_str());
        expected += zeroFree;
        break;
      }
      default:
        stream.set_width(static_cast<std::int64_t>(part.size()) + 3);
        stream.WriteString("w");
        expected += std::string(part.size() + 2, ' ') + "w";
        break;
    }
    piece = 1 + (piece * 7 + mix) % 300;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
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
      stream.WriteWide("<", 1, reinterpret_cast<const char16_t*>(text.data()), text.size() / 2);
      stream.Flush();
    }
  }

  // Valid UTF-8 survives the round trip.
  if (utf8) {
    std::string zeroFree = text.substr(0, text.find('\0'));
    try {
      const oru::wstring_t wide = oru::detail::MultibyteToUtf16(zeroFree.c_str());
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
  return 0;
}
