// tn::web_content_categorizer_engine::IWebContentCategorizer (interface id
// 0xa7c52643): the categorizer service the host holds; hands out its two
// factories.
//
// Slots: 3 GetContentSessionFactory, 4 GetUrlCategorizerFactory; each adds a
// reference for the caller. Thread safety: any thread.

#ifndef RZK_SERVICE_WEB_CONTENT_CATEGORIZER_H_
#define RZK_SERVICE_WEB_CONTENT_CATEGORIZER_H_

#include "runtime/host/object.h"
#include "service/content_session_factory.h"
#include "service/url_categorizer_factory.h"

namespace tn::web_content_categorizer_engine {

class IWebContentCategorizer : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0xa7c52643;

  virtual oru::result_t GetContentSessionFactory(IContentSessionFactory** factory) noexcept = 0;
  virtual oru::result_t GetUrlCategorizerFactory(IUrlCategorizerFactory** factory) noexcept = 0;

 protected:
  ~IWebContentCategorizer() = default;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_WEB_CONTENT_CATEGORIZER_H_
