// tn::web_content_categorizer_engine::IContentSession (interface id
// 0x4e3c80be): categorizes one HTTP response fed chunk by chunk.
//
// Slots: 3 AppendContent, 4 EndOfData, 5 GetVerdict. Every method answers a
// result code and throws nothing. Thread safety: calls are serialised by the
// session; the host feeds one response from one thread at a time.

#ifndef RZK_SERVICE_CONTENT_SESSION_H_
#define RZK_SERVICE_CONTENT_SESSION_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "service/verdict.h"

namespace tn::web_content_categorizer_engine {

// A chunk of the body: begin, then end (end - begin bytes).
struct ContentChunk {
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

class IContentSession : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x4e3c80be;

  // Feeds `*chunk`; `*wantMore` tells whether further data is of use.
  virtual oru::result_t AppendContent(const ContentChunk* chunk, bool* wantMore) noexcept = 0;
  // Ends the response's body.
  virtual oru::result_t EndOfData() noexcept = 0;
  // Fills `*verdict` (the host's record) with the current verdict.
  virtual oru::result_t GetVerdict(Verdict* verdict) noexcept = 0;

 protected:
  ~IContentSession() = default;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_H_
