// The made-up response header with which a content session announces its
// response to the engine:
//
//   "HTTP/1.1 200 OK\r\n"
//   "Content-Type: " type "\r\n"        only when the type is not empty
//   "Content-Length: " length "\r\n"    length in unsigned decimal
//   "\r\n"
//
// CR and LF bytes of the content type are left out, so that the host's
// value cannot end the line early or add lines of its own; a type of
// nothing but CR and LF counts as empty.
//
// Thread safety: a pure function. Exceptions: std::bad_alloc or
// std::length_error when the text cannot be held.

#ifndef RZK_SERVICE_CONTENT_SESSION_HEADER_H_
#define RZK_SERVICE_CONTENT_SESSION_HEADER_H_

#include <cstdint>

#include "runtime/string/basic_string.h"

namespace tn::web_content_categorizer_engine {

oru::string_t BuildResponseHeader(const oru::string_t& contentType, std::uint32_t contentLength);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_HEADER_H_
