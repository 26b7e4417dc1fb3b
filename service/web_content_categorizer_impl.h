// tn::web_content_categorizer_engine::WebContentCategorizer: the categorizer
// service proper, built from one storage's database items. It creates,
// configures and loads the engine, and hands out content sessions and URL
// categorizers that share it.
//
//   auto* service = oru::detail::ObjectImpl<WebContentCategorizer>::Create(
//       locator, urlItems, scriptItems);
//
// Engine set-up: strategy type 2, research level 3, assign threshold 95,
// asap categorization 1; the host's case map (0x4cd331b7), charset detector
// (0x107eb90) and converter factory (0x1b2b7d0f), then its resolver
// (0xaca8563e); start; the URL databases as kind 1, the scripts as kind 2.
//
// Faces: IWebContentCategorizer (ids 0 and 0xa7c52643) and ITcxController
// (0x0bc237b8) answer QueryInterface; the two factory faces only come from
// the getters. Ownership: holds the tracer, the resolver and a share of the
// engine; every session and categorizer made here holds another share, so
// the engine outlives this object while they live. Thread safety: read-only
// after construction; every method may run on several threads at once.
// Exceptions: the constructor throws (the lookups and the engine checks);
// the host-facing methods answer result codes and throw nothing.

#ifndef RZK_SERVICE_WEB_CONTENT_CATEGORIZER_IMPL_H_
#define RZK_SERVICE_WEB_CONTENT_CATEGORIZER_IMPL_H_

#include <memory>

#include "runtime/host/host_resolver.h"
#include "runtime/host/service_locator.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/object_ptr.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"
#include "runtime/vector/vector.h"
#include "service/content_session_factory.h"
#include "service/detail/tcx_controller.h"
#include "service/tcx_engine.h"
#include "service/url_categorizer_factory.h"
#include "service/web_content_categorizer.h"

namespace tn::web_content_categorizer_engine {

// The 15 content-type prefixes whose responses are not analysed.
extern const oru::vector_t<oru::string_t> g_ignoredContentTypePrefixes;

// Whether `contentType` begins with an ignored prefix, comparing characters
// upper-cased through the global locale.
bool IsIgnoredContentType(const oru::string_t& contentType);

class WebContentCategorizer
    : public oru::object::Ifaces<IWebContentCategorizer, detail::ITcxController>,
      public IContentSessionFactory,
      public IUrlCategorizerFactory,
      public oru::TracerProvider {
 public:
  WebContentCategorizer(oru::IServiceLocator* locator, const tn::engines::ReadableStreamList& pc,
                        const tn::engines::ReadableStreamList& cat);
  ~WebContentCategorizer();

  oru::result_t GetContentSessionFactory(IContentSessionFactory** factory) noexcept override;
  oru::result_t GetUrlCategorizerFactory(IUrlCategorizerFactory** factory) noexcept override;
  oru::result_t CreateResponseContentSession(const HttpResponseInfo* response,
                                             const ContentSessionOptions* options,
                                             IContentSession** session) noexcept override;
  oru::result_t CreateUrlCategorizer(IUrlCategorizer** categorizer) noexcept override;
  std::shared_ptr<tn::engines::TcxEngine> GetEngine() noexcept override;

 private:
  void ConfigureEngine(oru::IServiceLocator* locator);

  oru::ObjectPtr<rzk::IHostResolver> hostResolver_;
  std::shared_ptr<tn::engines::TcxEngine> engine_;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_WEB_CONTENT_CATEGORIZER_IMPL_H_
