/*
 * Builds the text of an HTTP response header from a content type and a length, copying the type in
 * runs between line breaks.
 */
#include "service/content_session_header.h"

#include <charconv>

namespace tn::web_content_categorizer_engine {
namespace {

bool IsLineBreak(char c) noexcept { return c == '\r' || c == '\n'; }

}  // namespace

oru::string_t BuildResponseHeader(const oru::string_t& contentType, std::uint32_t contentLength) {
  oru::string_t header;
  header.append("HTTP/1.1 200 OK\r\n");
  bool typeWritten = false;
  const char* const end = contentType.data() + contentType.size();
  // Each pass skips one CR or LF or copies one whole run. "text/\r\nhtml" is copied as "text/" and
  // "html" and gives "Content-Type: text/html"; the name is written only before the first run.
  for (const char* run = contentType.data(); run != end;) {
    if (IsLineBreak(*run)) {
      ++run;
      continue;
    }
    const char* runEnd = run;
    while (runEnd != end && !IsLineBreak(*runEnd)) ++runEnd;
    if (!typeWritten) header.append("Content-Type: ");
    typeWritten = true;
    header.append(run, static_cast<oru::string_t::size_type>(runEnd - run));
    run = runEnd;
  }
  if (typeWritten) header.append("\r\n");
  // The largest 32-bit value, 4294967295, has 10 digits, so the conversion cannot fail.
  char digits[16];
  const char* digitsEnd = std::to_chars(digits, digits + sizeof(digits), contentLength).ptr;
  header.append("Content-Length: ");
  header.append(digits, static_cast<oru::string_t::size_type>(digitsEnd - digits));
  header.append("\r\n\r\n");
  return header;
}

}  // namespace tn::web_content_categorizer_engine
