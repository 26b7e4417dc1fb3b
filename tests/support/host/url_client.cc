/*
 * Reaches a categorizer in three steps, each needing the one before: service to face, face to
 * factory, factory to categorizer. Face and factory are locals of Open; the categorizer is kept as
 * a member for later Categorize calls.
 */
#include "tests/support/host/url_client.h"

#include "runtime/result/result_codes.h"
#include "service/url_categorizer_factory.h"
#include "tests/support/host/categorizer_face.h"

namespace rzk::host {

namespace categorizer = tn::web_content_categorizer_engine;

oru::result_t UrlClient::Open(oru::IObject* service) {
  // Dropping the old categorizer first means that, if either lookup below fails, Categorize
  // answers kErrorInvalidState instead of using the earlier service.
  Close();
  Ref<categorizer::IWebContentCategorizer> face;
  if (const oru::result_t result = QueryCategorizerFace(service, &face); oru::Failed(result)) {
    return result;
  }
  Ref<categorizer::IUrlCategorizerFactory> factory;
  if (const oru::result_t result = face->GetUrlCategorizerFactory(factory.Out());
      oru::Failed(result)) {
    return result;
  }
  return factory->CreateUrlCategorizer(categorizer_.Out());
}

oru::result_t UrlClient::Categorize(std::string_view url, categorizer::Verdict* verdict) {
  if (!categorizer_) return oru::kErrorInvalidState;
  text_.assign(url.data(), url.size());  // std::string keeps the NUL after it
  const categorizer::UrlText range{text_.c_str(), text_.size()};
  return categorizer_->CategorizeUrl(&range, verdict);
}

void UrlClient::Close() { categorizer_.reset(); }

}  // namespace rzk::host
