// Creation of the objects that a categorizer service hands out: content
// sessions (content-type filtered) and URL categorizers. Each answers a new
// object with one reference and throws on failure, leaving nothing
// allocated and the module's object count as it was.

#ifndef RZK_SERVICE_INNER_OBJECT_CREATION_H_
#define RZK_SERVICE_INNER_OBJECT_CREATION_H_

#include <memory>

#include "runtime/host/tracer.h"
#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "service/tcx_engine.h"
#include "service/url_categorizer.h"

namespace tn::web_content_categorizer_engine {

// A ContentSession over a new engine session of `engine`.
IContentSession* NewContentSession(oru::ITracer* tracer, const HttpResponseInfo& response,
                                   const ContentSessionOptions& options,
                                   std::shared_ptr<tn::engines::TcxEngine> engine);
// A DummyContentSession, for a content type that is not analysed.
IContentSession* NewDummyContentSession(oru::ITracer* tracer);
// A UrlCategorizer over a new engine session of `engine`.
IUrlCategorizer* NewUrlCategorizer(oru::ITracer* tracer,
                                   std::shared_ptr<tn::engines::TcxEngine> engine);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_INNER_OBJECT_CREATION_H_
