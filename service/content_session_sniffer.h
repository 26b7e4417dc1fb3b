// tn::web_content_categorizer_engine::ContentSniffer: holds a response body
// back until its first bytes look like HTML.
//
//   ContentSniffer sniffer;
//   ContentChunk chunk{begin, end};
//   bool wantMore = false;
//   sniffer.Sniff(&chunk, &wantMore);
//   if (sniffer.state() == ContentSniffer::kHtmlFound) ... pass `chunk` on ...
//
// While sniffing, every chunk is appended to a buffer and the first
// kLimit (4096) bytes of the buffer are searched with g_htmlDetectionRegex
// (anywhere, from the first byte, on every call). A match ends the sniffing:
// the chunk becomes the whole buffer. kLimit or more bytes without a match
// give up: the body is not analysed. Both decisions are final, and later
// calls leave the chunk and wantMore alone. A match must lie wholly within
// the first kLimit bytes.
//
// Ownership: the buffer is the sniffer's own; a replaced chunk points into
// it and stays valid until the sniffer is destroyed (the buffer is never
// touched again after the decision). Memory is bounded by kLimit plus the
// chunk that ended the sniffing.
// Thread safety: none; the owner serialises calls. The expression is shared
// read-only.
// Exceptions: Sniff throws std::length_error
// ("oru::basic_string_t::resize_extra_at") or std::bad_alloc when the
// buffer cannot grow; the state is then unchanged.

#ifndef RZK_SERVICE_CONTENT_SESSION_SNIFFER_H_
#define RZK_SERVICE_CONTENT_SESSION_SNIFFER_H_

#include <cstdint>

#include "runtime/object/non_copyable.h"
#include "runtime/string/basic_string.h"
#include "service/content_session.h"

namespace tn::web_content_categorizer_engine {

class ContentSniffer : public oru::NonCopyable {
 public:
  enum State : std::int32_t {
    kHtmlFound = 0,  // chunks pass to the engine
    kSniffing = 1,   // initial
    kGivenUp = 2,    // the body is not analysed
  };
  static constexpr std::uint64_t kLimit = 4096;

  ContentSniffer() = default;

  // See the file comment. `*chunk` is replaced by the whole buffer when the
  // expression matches; `*wantMore` becomes true while more bytes are
  // wanted for the decision, false when the sniffer gives up, and is left
  // alone on a match.
  void Sniff(ContentChunk* chunk, bool* wantMore);

  std::int32_t state() const noexcept { return state_; }
  const oru::string_t& buffer() const noexcept { return buffer_; }

 private:
  std::int32_t state_ = kSniffing;
  std::uint64_t limit_ = kLimit;
  oru::string_t buffer_;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_SNIFFER_H_
