// Test pages in the charsets a host meets: UTF-8 text converted with ICU
// into the page's charset, optionally behind a byte-order mark.

#ifndef RZK_TESTS_SERVICE_CONTENT_DLOPEN_ENCODED_PAGE_H_
#define RZK_TESTS_SERVICE_CONTENT_DLOPEN_ENCODED_PAGE_H_

#include <unicode/ucnv.h>

#include <stdexcept>
#include <string>

namespace rzk::test::content {

// `utf8` in `charset` (an ICU converter name; "" keeps UTF-8). Throws
// std::runtime_error when ICU cannot convert it.
inline std::string Encode(const std::string& utf8, const std::string& charset) {
  if (charset.empty()) return utf8;
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 16, '\0');
  const int32_t length =
      ucnv_convert(charset.c_str(), "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                   utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error("cannot convert to " + charset + ": " + u_errorName(status));
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace rzk::test::content

#endif  // RZK_TESTS_SERVICE_CONTENT_DLOPEN_ENCODED_PAGE_H_
