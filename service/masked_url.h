// URLs in trace lines: the password of a URL's user information is written
// as "***", so that traces never carry credentials.
//
//   "http://user:secret@host/path" is written "http://user:***@host/path"
//
// The password is the one um::FindUrlPassword finds; everything else is
// written as it stands.
//
// Never throws, never allocates. Thread safety: works on its arguments only.

#ifndef RZK_SERVICE_MASKED_URL_H_
#define RZK_SERVICE_MASKED_URL_H_

#include <cstdint>

#include "runtime/trace/trace_stream.h"

namespace tn::web_content_categorizer_engine {

// Writes the `length` bytes of `url` with its password masked.
void WriteMaskedUrl(oru::TraceStream& stream, const char* url, std::uint64_t length) noexcept;

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_MASKED_URL_H_
