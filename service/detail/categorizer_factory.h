// tn::web_content_categorizer_engine::detail::IWebContentCategorizerFactory
// (interface id 0xca236773): the module-inner maker of categorizer services
// from a storage.
//
// Slot 3 CreateWebContentCategorizer. Failures are thrown, not answered.
// Thread safety: any thread.

#ifndef RZK_SERVICE_DETAIL_CATEGORIZER_FACTORY_H_
#define RZK_SERVICE_DETAIL_CATEGORIZER_FACTORY_H_

#include "runtime/host/data_storage.h"
#include "runtime/host/object.h"
#include "runtime/string/basic_string.h"
#include "service/web_content_categorizer.h"

namespace tn::web_content_categorizer_engine::detail {

class IWebContentCategorizerFactory : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0xca236773;

  // A new service (one reference) from the items of `folder` in `storage`
  // that fit the URL-database and the script-database masks.
  virtual IWebContentCategorizer* CreateWebContentCategorizer(
      oru::IDataStorage* storage, const oru::wstring_t& folder, const oru::wstring_t& urlMask,
      const oru::wstring_t& scriptMask) = 0;

 protected:
  ~IWebContentCategorizerFactory() = default;
};

}  // namespace tn::web_content_categorizer_engine::detail

#endif  // RZK_SERVICE_DETAIL_CATEGORIZER_FACTORY_H_
