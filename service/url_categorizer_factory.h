// tn::web_content_categorizer_engine::IUrlCategorizerFactory: makes URL
// categorizers (no interface id of its own; handed out by
// IWebContentCategorizer::GetUrlCategorizerFactory).
//
// Slot 3 CreateUrlCategorizer. Thread safety: may be called from several
// threads at once.

#ifndef RZK_SERVICE_URL_CATEGORIZER_FACTORY_H_
#define RZK_SERVICE_URL_CATEGORIZER_FACTORY_H_

#include "runtime/host/object.h"
#include "service/url_categorizer.h"

namespace tn::web_content_categorizer_engine {

class IUrlCategorizerFactory : public oru::IObject {
 public:
  // `*categorizer` receives a new categorizer with one reference.
  virtual oru::result_t CreateUrlCategorizer(IUrlCategorizer** categorizer) noexcept = 0;

 protected:
  ~IUrlCategorizerFactory() = default;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_URL_CATEGORIZER_FACTORY_H_
