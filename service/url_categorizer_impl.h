// tn::web_content_categorizer_engine::UrlCategorizer: the URL categorizer
// that does the work. It is bound to one categorizer service's engine, owns
// one engine session of the legacy strategy (URLs only), and turns the
// session's category events into the host's verdict.
//
//   IUrlCategorizer* categorizer = NewUrlCategorizer(tracer, engine);
//   categorizer->CategorizeUrl(&url, &verdict);
//
// Faces: IUrlCategorizer (ids 0 and 0x41e43d60) and the module's marker
// detail::IUrlCategorizerInternal (0x35d0f35c).
//
// Ownership: holds the tracer and its engine session, which holds a share of
// the engine, so the engine and its databases outlive the service that made
// the categorizer for as long as the categorizer lives.
// Thread safety: calls are serialised by the categorizer's own recursive
// mutex; different categorizers run in parallel on one engine.
// Exceptions: CategorizeUrl answers a result code and never throws; the
// constructor throws (tcx_engine 130, tcx_session 51 and 24 checks).

#ifndef RZK_SERVICE_URL_CATEGORIZER_IMPL_H_
#define RZK_SERVICE_URL_CATEGORIZER_IMPL_H_

#include <memory>
#include <mutex>

#include "runtime/host/tracer.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"
#include "service/detail/url_categorizer_internal.h"
#include "service/tcx_engine.h"
#include "service/tcx_session.h"
#include "service/url_categorizer.h"
#include "service/verdict.h"
#include "service/verdict_builder.h"

namespace tn::web_content_categorizer_engine {

class UrlCategorizer : public oru::object::Ifaces<IUrlCategorizer, detail::IUrlCategorizerInternal>,
                       public oru::TracerProvider {
 public:
  // Opens the session on every database of `engine` at research level 1
  // with the legacy strategy and starts it with the verdict builder as its
  // listener.
  UrlCategorizer(oru::ITracer* tracer, std::shared_ptr<tn::engines::TcxEngine> engine);
  ~UrlCategorizer();

  // Fills `*verdict` (its former lists are freed) with the categories of
  // `*url`. A null record, a null text with a length, or a text over 4 GiB
  // answers 0x80000046; a failed check answers the framework's code, and
  // `*verdict` then stays as it was.
  oru::result_t CategorizeUrl(const UrlText* url, Verdict* verdict) noexcept override;

 private:
  std::recursive_mutex m_mutex;
  VerdictBuilder m_verdictBuilder;    // m_mutex
  tn::engines::TcxSession m_session;  // m_mutex
  oru::string_t m_url;                // m_mutex; the URL, NUL-terminated
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_URL_CATEGORIZER_IMPL_H_
