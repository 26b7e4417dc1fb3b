// UTF-8 and UTF-16 conversions of the host's names and paths.
//
// Ill-formed input never fails: each bad sequence (or unpaired surrogate)
// becomes U+FFFD. Thread-safe; throws only std::bad_alloc.

#ifndef RZK_TESTS_SUPPORT_HOST_UTF_H_
#define RZK_TESTS_SUPPORT_HOST_UTF_H_

#include <string>
#include <string_view>

namespace rzk::host {

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_UTF_H_
