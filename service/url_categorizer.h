// tn::web_content_categorizer_engine::IUrlCategorizer (interface id
// 0x41e43d60): answers the categories of one URL at a time.
//
// Slot 3 CategorizeUrl. Answers a result code and throws nothing. Thread
// safety: calls are serialised by the categorizer.

#ifndef RZK_SERVICE_URL_CATEGORIZER_H_
#define RZK_SERVICE_URL_CATEGORIZER_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "service/verdict.h"

namespace tn::web_content_categorizer_engine {

// A URL text: first byte and length in bytes.
struct UrlText {
  const char* data;
  std::uint64_t size;
};

class IUrlCategorizer : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x41e43d60;

  // Fills `*verdict` (the host's record) with the verdict for `*url`.
  virtual oru::result_t CategorizeUrl(const UrlText* url, Verdict* verdict) noexcept = 0;

 protected:
  ~IUrlCategorizer() = default;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_URL_CATEGORIZER_H_
