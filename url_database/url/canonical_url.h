// The canonical text of a URL, the form in which URLs are looked up: the host
// and the rest with percent escapes decoded, ASCII letters lowered, unsafe
// bytes re-escaped as "%u00xx", the leading slashes of the path collapsed,
// the fragment (and, with cutQuery, the query) cut off.
//
// Markers, all byte offsets into text:
//   [hostOffset, hostEnd)  the host without a leading "www."
//   [hostOffset, keyEnd)   the lookup text (no trailing '/' after a path)
//   [pathStart, keyEnd)    the path text of the joint mask engines
//
// Thread safety: a value type; one owner at a time.

#ifndef RZK_URL_DATABASE_URL_CANONICAL_URL_H_
#define RZK_URL_DATABASE_URL_CANONICAL_URL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "url_database/url/parsed_url.h"

namespace um {

class CanonicalURL {
 public:
  std::string text;
  uint32_t hostOffset = 0;
  uint32_t hostEnd = 0;
  uint32_t keyEnd = 0;
  uint32_t pathStart = 0;

  // Replaces the text by the encoded host [begin, end) (trailing '.' bytes
  // dropped) and sets every marker for a text that is only a host.
  void SetHost(const char* begin, const char* end);

  // SetHost on the parsed host, then the encoded rest. Texts whose encoding
  // could not be addressed by the 32-bit markers throw std::length_error.
  template <class Iterator>
  void Build(const ParsedURL<Iterator>& url, bool cutQuery) {
    Build(std::to_address(url.host.first), static_cast<size_t>(url.host.last - url.host.first),
          std::to_address(url.rest.first), static_cast<size_t>(url.rest.last - url.rest.first),
          cutQuery);
  }
  void Build(const char* host, size_t hostSize, const char* rest, size_t restSize, bool cutQuery);

  // Appends other's [hostEnd, keyEnd) to this text, which holds only a host:
  // a resolved host name in front of the URL's own path.
  void AppendPath(const CanonicalURL& other);

  const char* at(uint32_t offset) const { return text.data() + offset; }
  std::string Slice(uint32_t begin, uint32_t end) const { return text.substr(begin, end - begin); }
};

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_CANONICAL_URL_H_