/*
 * Builds a categorizer service from one storage folder in two steps: it reads the items for each
 * mask into a stream list, then constructs the service from both lists. Nothing is caught here, so
 * a failure in either step reaches the caller, and the last trace line written shows how far the
 * build got.
 */
#include "service/web_content_categorizer_factory.h"

#include "runtime/object/object_impl.h"
#include "runtime/trace/trace_stream.h"
#include "service/data_storage_reader.h"
#include "service/service_check.h"
#include "service/web_content_categorizer_impl.h"

namespace tn::web_content_categorizer_engine {

WebContentCategorizerFactory::WebContentCategorizerFactory(oru::IServiceLocator* locator)
    : oru::ServiceLocatorProvider(locator), oru::TracerProvider(locator) {}

WebContentCategorizerFactory::~WebContentCategorizerFactory() = default;

IWebContentCategorizer* WebContentCategorizerFactory::CreateWebContentCategorizer(
    oru::IDataStorage* storage, const oru::wstring_t& folder, const oru::wstring_t& urlMask,
    const oru::wstring_t& scriptMask) {
  oru::ITracer* tracer = GetTracer();
  service::TraceLine(tracer, oru::kTraceLevelProgress,
                     "reading and unpacking databases from storage...");
  // Declared in this order so that the script items go first on the way out.
  const ReadableStreamList urlItems =
      ReadUnpackedFilesFromStorage(GetServiceLocator(), storage, folder, urlMask);
  const ReadableStreamList scriptItems =
      ReadUnpackedFilesFromStorage(GetServiceLocator(), storage, folder, scriptMask);
  service::TraceLine(tracer, oru::kTraceLevelProgress, "creating service...");
  // Both lists live until this function returns, so they outlast the constructor that loads them
  // into the engine. If it throws, unwinding releases them and the success line is not traced.
  IWebContentCategorizer* service = oru::detail::ObjectImpl<WebContentCategorizer>::Create(
      GetServiceLocator(), urlItems, scriptItems);
  service::TraceLine(tracer, oru::kTraceLevelProgress, "service successfully created");
  return service;
}

}  // namespace tn::web_content_categorizer_engine
