// The check of a content chunk handed over by the host: its end does not
// precede its begin, a null begin comes with no length, and its length fits
// the engine's 32-bit length (under 4 GiB).
//
// Thread safety: a pure function. Never throws.

#ifndef RZK_SERVICE_CONTENT_SESSION_CHUNK_H_
#define RZK_SERVICE_CONTENT_SESSION_CHUNK_H_

#include <cstdint>
#include <limits>

#include "service/content_session.h"

namespace tn::web_content_categorizer_engine {

inline constexpr std::uint64_t kMaxContentChunk = std::numeric_limits<std::uint32_t>::max();

inline bool IsValidContentChunk(const ContentChunk& chunk) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(chunk.begin);
  const auto end = reinterpret_cast<std::uintptr_t>(chunk.end);
  if (end < begin) return false;
  if (chunk.begin == nullptr && end != 0) return false;
  return end - begin <= kMaxContentChunk;
}

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_CHUNK_H_
