/*
 * Holds the tables that decide whether a response is analysed: first by its opening bytes, then by
 * its MIME type. The functions here cover the first step; the MIME table is walked by
 * ExtendableStrategy.
 */
#include "engine/strategy/content_types.h"

#include <cstring>
#include <string_view>

namespace tarnex::tcx {

// clang-format off
const PseudoTypePrefix pseudoTypePrefixes[kPseudoTypeCount] = {
    {kPseudoTypeResponse10, "HTTP/1.0"},
    {kPseudoTypeResponse11, "HTTP/1.1"},
    {kDefaultPseudoType, "<html"},
    {kDefaultPseudoType, "<HTML"},
    {kDefaultPseudoType, "<!DOCTYPE"},
    {"http/x-request-post", "POST "},
    {"http/x-request-get", "GET "},
};
// clang-format on

const char* const mimeTypes[3][kMimeRowSize] = {
    {"text", "html", "javascript", "plain", "richtext", "rtf", "tab-separated-values", "uri-list",
     "xml", "xml-external-parsed-entity"},
    {"application", "http", "javascript", "json", "rtf", "xml", "xml-dtd",
     "xml-external-parsed-entity", "xmpp+xml", "xop+xml", "xslt+xml", "xv+xml", "x-javascript",
     "x-www-form-urlencoded"},
    {nullptr},
};

const char* guessHttpPseudoType(const char* data, std::size_t size) {
  // Short data takes the default before the table is tried: "GET /" (5 bytes) counts as a
  // response, while "GET /abc" (8 bytes) matches the last row.
  if (data == nullptr || size < 8) return kDefaultPseudoType;
  for (const PseudoTypePrefix& row : pseudoTypePrefixes) {
    const std::size_t length = std::strlen(row.prefix);
    // The length test keeps memcmp inside data, since "<!DOCTYPE" has 9 characters, one more than
    // the minimum checked above.
    if (length <= size && std::memcmp(data, row.prefix, length) == 0) return row.pseudoType;
  }
  return kDefaultPseudoType;
}

// The two request types of the table fail here, which makes the strategy skip the stream.
bool isResponsePseudoType(const char* type, std::size_t size) {
  const std::string_view text(type, size);
  return text == kPseudoTypeResponse10 || text == kPseudoTypeResponse11 ||
         text == kDefaultPseudoType;
}

}  // namespace tarnex::tcx
