/*
 * Collects body bytes and searches their beginning for HTML, moving once from sniffing to found or
 * given up.
 */
#include "service/content_session_sniffer.h"

#include <algorithm>
#include <cstring>

#include <boost/xpressive/xpressive_dynamic.hpp>

#include "service/html_detection_regex.h"

namespace tn::web_content_categorizer_engine {

void ContentSniffer::Sniff(ContentChunk* chunk, bool* wantMore) {
  if (state_ != kSniffing) return;
  const std::uint64_t size = static_cast<std::uint64_t>(chunk->end - chunk->begin);
  if (size != 0) {
    char* gap = buffer_.resize_extra_at(buffer_.size(), size);
    std::memcpy(gap, chunk->begin, size);
  }
  const char* first = buffer_.data();
  const std::uint64_t searched = std::min<std::uint64_t>(buffer_.size(), limit_);
  // Searching again from the first byte finds a match split between two chunks.
  if (boost::xpressive::regex_search(first, first + searched, g_htmlDetectionRegex)) {
    state_ = kHtmlFound;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    chunk->begin = bytes;
    chunk->end = bytes + buffer_.size();
    return;
  }
  // Chunks of 3000 and 2000 bytes make 5000: the first asks for more, the second has 4096 bytes
  // searched and then gives up.
  if (buffer_.size() < limit_) {
    *wantMore = true;
    return;
  }
  state_ = kGivenUp;
  *wantMore = false;
}

}  // namespace tn::web_content_categorizer_engine
