/*
 * Attaches a result code to an exception as the "oru.result" property and writes it into the
 * 16-bit message. The constructors pass down how many innermost frames to leave out, which must
 * match the depth of the constructor chain: 5 for ResultCodeException, 5 + 2 = 7 for
 * CheckResultFailedException.
 */
#include "runtime/exception/result_code_exception.h"

#include "runtime/format/format_string.h"
#include "runtime/result/result_text.h"

namespace oru {

namespace {

// ResultCodeException's frames, then ExceptionBase and the class itself.
constexpr size_t kCheckResultSkipFrames = kExceptionSkipFrames + 2;

}  // namespace

ResultCodeException::ResultCodeException(const char* file, int32_t line, const char* message,
                                         result_t result)
    : ExceptionBase(file, line, message, kExceptionSkipFrames) {
  Properties().SetInt32("oru.result", static_cast<int32_t>(result));
}

ResultCodeException::ResultCodeException(const char* file, int32_t line, const char* message,
                                         result_t result, size_t skip)
    : ExceptionBase(file, line, message, skip) {
  Properties().SetInt32("oru.result", static_cast<int32_t>(result));
}

CheckResultFailedException::CheckResultFailedException(const char* file, int32_t line,
                                                       const char* message, result_t result)
    : ExceptionBase(file, line, message, result, kCheckResultSkipFrames) {
  // The other two constructors still set a property after the base call; this one has nothing left
  // to do and needs KeepFrame to stay a counted frame.
  detail::KeepFrame();
}

wstring_t ResultCodeException::GetMessage() const {
  wstring_t text(message16_);
  if (!text.empty()) text.append(u": ", 2);
  text.append(u"0x", 2);
  FormatInt32(text, HexFieldSpec(8), static_cast<int32_t>(GetResult()));
  text.append(u" (", 2);
  const ResultTextView result_text = GetResultText(GetResult());
  for (uint64_t i = 0; i < result_text.length; ++i) {
    // Through unsigned char a byte such as 0xE9 becomes 0x00E9; a signed char would be extended to
    // 0xFFE9.
    text.push_back(static_cast<unsigned char>(result_text.text[i]));
  }
  text.append(u")", 1);
  return text;
}

}  // namespace oru
