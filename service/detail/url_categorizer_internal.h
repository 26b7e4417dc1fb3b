// tn::web_content_categorizer_engine::detail::IUrlCategorizerInternal
// (interface id 0x35d0f35c): a marker without operations that this module's
// engine-backed URL categorizers answer. A categorizer that does not answer
// it belongs to another (newer) instance of the module.

#ifndef RZK_SERVICE_DETAIL_URL_CATEGORIZER_INTERNAL_H_
#define RZK_SERVICE_DETAIL_URL_CATEGORIZER_INTERNAL_H_

#include "runtime/host/object.h"

namespace tn::web_content_categorizer_engine::detail {

class IUrlCategorizerInternal : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x35d0f35c;

 protected:
  ~IUrlCategorizerInternal() = default;
};

}  // namespace tn::web_content_categorizer_engine::detail

#endif  // RZK_SERVICE_DETAIL_URL_CATEGORIZER_INTERNAL_H_
