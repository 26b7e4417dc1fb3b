#include "service/masked_url.h"

namespace tn::web_content_categorizer_engine {
namespace {

bool EndsAuthority(char c) { return c == '/' || c == '?' || c == '#' || c == '\\'; }

// Start of the authority: behind "://" when a scheme leads, else 0.
std::uint64_t AuthorityStart(const char* url, std::uint64_t length) {
  for (std::uint64_t i = 0; i < length; ++i) {
    if (EndsAuthority(url[i])) return 0;
    if (url[i] == ':' && length - i >= 3 && url[i + 1] == '/' && url[i + 2] == '/') {
      return i + 3;
    }
  }
  return 0;
}

}  // namespace

PasswordSpan FindUrlPassword(const char* url, std::uint64_t length) noexcept {
  if (url == nullptr) return {0, 0};
  const std::uint64_t start = AuthorityStart(url, length);
  std::uint64_t end = start;
  while (end < length && !EndsAuthority(url[end])) ++end;
  std::uint64_t at = end;
  while (at > start && url[at - 1] != '@') --at;
  if (at == start) return {0, 0};  // no user information
  const std::uint64_t userInfoEnd = at - 1;
  for (std::uint64_t i = start; i < userInfoEnd; ++i) {
    if (url[i] == ':') return {i + 1, userInfoEnd};
  }
  return {0, 0};
}

void WriteMaskedUrl(oru::TraceStream& stream, const char* url, std::uint64_t length) noexcept {
  if (url == nullptr) {
    stream.WriteString(nullptr);
    return;
  }
  const PasswordSpan password = FindUrlPassword(url, length);
  if (password.end == 0) {
    stream.WritePadded("", 0, url, length);
    return;
  }
  stream.WritePadded("", 0, url, password.begin);
  stream.WritePadded("", 0, "***", 3);
  stream.WritePadded("", 0, url + password.end, length - password.end);
}

}  // namespace tn::web_content_categorizer_engine
