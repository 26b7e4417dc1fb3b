// tn::web_content_categorizer_engine::IContentSessionFactory: makes content
// sessions for HTTP responses (no interface id of its own; handed out by
// IWebContentCategorizer::GetContentSessionFactory), with the request
// records it reads.
//
// Slot 3 CreateResponseContentSession. Thread safety: may be called from
// several threads at once.

#ifndef RZK_SERVICE_CONTENT_SESSION_FACTORY_H_
#define RZK_SERVICE_CONTENT_SESSION_FACTORY_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/string/basic_string.h"
#include "service/content_session.h"

namespace tn::web_content_categorizer_engine {

// The response a session is made for; read during the call only.
struct HttpResponseInfo {
  oru::string_t url;
  oru::string_t contentType;  // the Content-Type value, possibly empty
  std::uint32_t contentLength = 0;
};

// Read during the call only.
struct ContentSessionOptions {
  std::int8_t researchLevel = 3;       // 1 to 4; any other value means 3
  std::int8_t asapCategorization = 1;  // the engine's asap option
};

class IContentSessionFactory : public oru::IObject {
 public:
  // `*session` receives a new session with one reference.
  virtual oru::result_t CreateResponseContentSession(const HttpResponseInfo* response,
                                                     const ContentSessionOptions* options,
                                                     IContentSession** session) noexcept = 0;

 protected:
  ~IContentSessionFactory() = default;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_FACTORY_H_
