// Test pages for content sessions: one Russian HTML page in UTF-8 and in
// windows-1251, with the HTTP headers that declare (or do not declare) its
// charset. The page starts with "<html>", names "казино" and "покер" in its
// text and carries <meta name="tcx-cat" content="30:99:2">, which the Lua
// test scripts turn into categories; its text is plain enough that ICU's
// detector names windows-1251 for every prefix of 45 bytes or more.
//
// Constant data and pure functions; thread-safe.

#ifndef RZK_TESTS_SUPPORT_CONTENT_CONTENT_PAGES_H_
#define RZK_TESTS_SUPPORT_CONTENT_CONTENT_PAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace rzk::test {

// The page in UTF-8; with metaCharset, a <meta http-equiv="Content-Type"
// content="text/html; charset=..."> naming it is put into the head.
std::string RussianPageUtf8(std::string_view metaCharset = {});
// The same page converted to windows-1251 (with the meta tag naming it when
// withMeta).
std::string RussianPage1251(bool withMeta);

// "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
// + length + "\r\n\r\n".
std::string ResponseHeader(std::string_view contentType, std::size_t length);

// A large page of about `size` bytes (UTF-8 HTML: paragraphs of Russian and
// English text with keywords), for benchmarks.
std::string LargePage(std::size_t size);

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_CONTENT_CONTENT_PAGES_H_
