// tn::web_content_categorizer_engine::WebContentCategorizerFactory: builds a
// categorizer service from a storage folder: the items that fit the
// URL-database mask and those that fit the script-database mask, read with
// ReadUnpackedFilesFromStorage, become a WebContentCategorizer.
//
//   auto* factory = oru::detail::ObjectImpl<WebContentCategorizerFactory>::Create(locator);
//   IWebContentCategorizer* service = factory->CreateWebContentCategorizer(
//       storage, u"", u"pc????.dat", u"cat????.dat");
//
// QueryInterface answers ids 0 and 0xca236773. Ownership: holds the locator
// and the tracer (released in that reverse order). Thread safety: no state
// after construction; may build on several threads at once. Exceptions: the
// constructor throws oru::GetInterfaceException without a tracer;
// CreateWebContentCategorizer passes every failure of the reading and of the
// service's construction on, with nothing left allocated.

#ifndef RZK_SERVICE_WEB_CONTENT_CATEGORIZER_FACTORY_H_
#define RZK_SERVICE_WEB_CONTENT_CATEGORIZER_FACTORY_H_

#include "runtime/host/data_storage.h"
#include "runtime/host/service_locator.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"
#include "service/detail/categorizer_factory.h"

namespace tn::web_content_categorizer_engine {

class WebContentCategorizerFactory
    : public oru::object::Ifaces<detail::IWebContentCategorizerFactory>,
      public oru::ServiceLocatorProvider,
      public oru::TracerProvider {
 public:
  explicit WebContentCategorizerFactory(oru::IServiceLocator* locator);
  ~WebContentCategorizerFactory();

  IWebContentCategorizer* CreateWebContentCategorizer(oru::IDataStorage* storage,
                                                      const oru::wstring_t& folder,
                                                      const oru::wstring_t& urlMask,
                                                      const oru::wstring_t& scriptMask) override;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_WEB_CONTENT_CATEGORIZER_FACTORY_H_
