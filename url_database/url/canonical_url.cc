#include "url_database/url/canonical_url.h"

#include <memory>
#include <stdexcept>

namespace um {
namespace {

// Bytes written as "%u00" and two lower-case hex digits: control bytes and
// space, '"', '#', '<', '>', '@', '[', ']', '^', '`', '{', '|', '}' and
// 0x7F-0xFF. Every other byte is written as itself.
struct EscapeTable {
  bool escape[256];
  constexpr EscapeTable() : escape() {
    for (int b = 0; b < 256; ++b) escape[b] = b <= 0x20 || b >= 0x7F;
    for (char c : {'"', '#', '<', '>', '@', '[', ']', '^', '`', '{', '|', '}'})
      escape[static_cast<unsigned char>(c)] = true;
  }
};
constexpr EscapeTable kEscape;

constexpr char kHex[] = "0123456789abcdef";

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes the input position p (one byte, or a valid three-byte escape)
// onto out and returns the next position.
inline const char* EncodeOne(const char* p, const char* end, std::string& out) {
  unsigned char b = static_cast<unsigned char>(*p);
  const char* next = p + 1;
  if (b == '%' && end - p >= 3) {
    const int hi = HexValue(p[1]);
    const int lo = hi < 0 ? -1 : HexValue(p[2]);
    if (lo >= 0) {
      b = static_cast<unsigned char>(hi * 16 + lo);
      next = p + 3;
    }
  }
  if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + ('a' - 'A'));
  if (kEscape.escape[b]) {
    const char escaped[6] = {'%', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
    out.append(escaped, 6);
  } else {
    out.push_back(static_cast<char>(b));
  }
  return next;
}

// Each input byte encodes to at most 6 bytes; the markers are 32-bit.
constexpr size_t kMaxInput = 0xFFFFFFFFu / 6;

}  // namespace

void CanonicalURL::SetHost(const char* begin, const char* end) {
  while (end != begin && end[-1] == '.') --end;
  text.clear();
  if (static_cast<size_t>(end - begin) > kMaxInput) throw std::length_error("url too long");
  for (const char* p = begin; p != end;) p = EncodeOne(p, end, text);
  const uint32_t length = static_cast<uint32_t>(text.size());
  hostOffset = length >= 4 && text.compare(0, 4, "www.") == 0 ? 4 : 0;
  hostEnd = keyEnd = pathStart = length;
}

void CanonicalURL::Build(const char* host, size_t hostSize, const char* rest, size_t restSize,
                         bool cutQuery) {
  if (hostSize > kMaxInput || restSize > kMaxInput - hostSize)
    throw std::length_error("url too long");
  text.reserve(hostSize + restSize + 16);
  SetHost(host, host + hostSize);

  const char* p = rest;
  const char* end = rest + restSize;
  if (p != end && *p == '/') {
    while (end - p >= 2 && p[1] == '/') ++p;
  }
  for (; p != end; ) {
    if (*p == '#' || (cutQuery && *p == '?')) break;
    p = EncodeOne(p, end, text);
  }

  const uint32_t length = static_cast<uint32_t>(text.size());
  keyEnd = length;
  if (length == hostEnd) {
    pathStart = length;
    return;
  }
  if (text[length - 1] == '/') --keyEnd;
  if (length - hostEnd == 1 && text[hostEnd] == '/') {
    pathStart = hostEnd;
  } else {
    pathStart = hostEnd + (text[hostEnd] == '/' ? 1 : 0);
  }
}

void CanonicalURL::AppendPath(const CanonicalURL& other) {
  const uint32_t begin = other.hostEnd;
  const uint32_t end = other.keyEnd > begin ? other.keyEnd : begin;
  if (static_cast<uint64_t>(text.size()) + (end - begin) > 0xFFFFFFFFu)
    throw std::length_error("url too long");
  text.append(other.text, begin, end - begin);
  keyEnd = static_cast<uint32_t>(text.size());
  pathStart = hostEnd + (end > begin && other.text[begin] == '/' ? 1 : 0);
}

}  // namespace um
