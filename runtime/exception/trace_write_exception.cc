// TraceStream::WriteException lives beside the exceptions it writes.

#include <cstring>

#include "runtime/exception/exception.h"
#include "runtime/exception/result_code_exception.h"
#include "runtime/format/format_string.h"
#include "runtime/string/multibyte_to_utf16.h"
#include "runtime/trace/trace_stream.h"

namespace oru {

namespace {

// The same line without any allocation or conversion: the file's bytes as
// they are. Used when the 16-bit text cannot be built (memory, or a file name
// that the current locale cannot convert).
void WritePlainException(TraceStream& stream, const Exception& e) noexcept {
  const wstring_t& message = e.message16();
  stream.WriteWide("", 0, message.data(), message.size());
  if (const auto* coded = dynamic_cast<const ResultCodeException*>(&e)) {
    if (!message.empty()) stream.WriteString(": ");
    stream.WriteResult(ResultFormat{coded->GetResult(), &GetResultText});
  }
  stream.WriteString(". At ").WriteString(e.file() ? e.file() : "");
  stream.WriteString("(").WriteInteger(static_cast<int>(e.line()));
  stream.WriteString(") ");
}

}  // namespace

TraceStream& TraceStream::WriteException(const Exception& e) noexcept {
  try {
    wstring_t text = e.GetMessage();
    text.append(u". At ", 5);
    text.append(detail::MultibyteToUtf16(e.file()));
    text.append(u"(", 1);
    FormatInt32(text, FormatSpec(), e.line());
    text.append(u") ", 2);
    WriteWide("", 0, text.data(), text.size());
  } catch (...) {
    WritePlainException(*this, e);
  }
  return *this;
}

}  // namespace oru
