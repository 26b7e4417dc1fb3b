// URLs in trace lines: the password of a URL's user information is written
// as "***", so that traces never carry credentials.
//
//   "http://user:secret@host/path" is written "http://user:***@host/path"
//
// The authority is what follows "://" (or the text's start when no scheme
// comes before the first '/', '?' or '#'), up to the next '/', '?', '#' or
// '\'; its user information runs to the last '@', and the password from the
// first ':' in it. Everything else is written as it stands.
//
// Never throws, never allocates. Thread safety: works on its arguments only.

#ifndef RZK_SERVICE_MASKED_URL_H_
#define RZK_SERVICE_MASKED_URL_H_

#include <cstdint>

#include "runtime/trace/trace_stream.h"

namespace tn::web_content_categorizer_engine {

// Where the password of `url` lies: [begin, end) in bytes; begin == end ==
// 0 when it has none.
struct PasswordSpan {
  std::uint64_t begin;
  std::uint64_t end;
};
PasswordSpan FindUrlPassword(const char* url, std::uint64_t length) noexcept;

// Writes the `length` bytes of `url` with its password masked.
void WriteMaskedUrl(oru::TraceStream& stream, const char* url, std::uint64_t length) noexcept;

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_MASKED_URL_H_
