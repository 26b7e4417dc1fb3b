#include "service/masked_url.h"

#include "url_database/url_password.h"

namespace tn::web_content_categorizer_engine {

void WriteMaskedUrl(oru::TraceStream& stream, const char* url, std::uint64_t length) noexcept {
  if (url == nullptr) {
    stream.WriteString(nullptr);
    return;
  }
  const um::PasswordSpan password = um::FindUrlPassword(url, length);
  if (password.end == 0) {
    stream.WritePadded("", 0, url, length);
    return;
  }
  stream.WritePadded("", 0, url, password.begin);
  stream.WritePadded("", 0, "***", 3);
  stream.WritePadded("", 0, url + password.end, length - password.end);
}

}  // namespace tn::web_content_categorizer_engine
