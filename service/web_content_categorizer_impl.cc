/*
 * Sets up one engine with its options, host services and databases, and makes content sessions and
 * URL categorizers that share it. The service is its own factory: both getters hand out this same
 * object with an added reference. Responses whose content type starts with an ignored prefix get a
 * dummy session, and the others get a session bound to the engine. Failures during construction
 * are thrown, while the factory methods turn them into result codes.
 */
#include "service/web_content_categorizer_impl.h"

#include <locale>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/host/case_map.h"
#include "runtime/host/charset_converter_factory.h"
#include "runtime/host/charset_detector.h"
#include "runtime/result/result_codes.h"
#include "service/inner_object_creation.h"
#include "service/service_check.h"

namespace tn::web_content_categorizer_engine {
namespace {

constexpr const char* kSource = "web_content_categorizer_impl";

// The entries are prefixes, not whole types: "font/" covers "font/woff2", and "application/rss"
// covers "application/rss+xml". A shortened entry therefore matches more types.
oru::vector_t<oru::string_t> MakeIgnoredPrefixes() {
  static const char* const kPrefixes[] = {
      "application/x-javascript",
      "application/javascript",
      "application/json",
      "application/rss",
      "application/xml",
      "application/xhtml",
      "text/css",
      "text/json",
      "text/x-json",
      "text/xml",
      "application/vnd.ms-fontobject",
      "text/javascript",
      "font/",
      "application/x-font-",
      "application/font-",
  };
  oru::vector_t<oru::string_t> prefixes;
  prefixes.reserve(sizeof(kPrefixes) / sizeof(kPrefixes[0]));
  for (const char* prefix : kPrefixes) prefixes.emplace_back(prefix);
  return prefixes;
}

// The length test comes first because the loop indexes `text` up to the prefix's length.
bool HasPrefixIgnoringCase(const oru::string_t& text, const oru::string_t& prefix,
                           const std::ctype<char>& ctype) {
  if (text.size() < prefix.size()) return false;
  for (oru::string_t::size_type i = 0; i < prefix.size(); ++i) {
    if (ctype.toupper(text[i]) != ctype.toupper(prefix[i])) return false;
  }
  return true;
}

}  // namespace

// Filled during static initialisation and constant afterwards, so several threads can read it
// without a lock.
const oru::vector_t<oru::string_t> g_ignoredContentTypePrefixes = MakeIgnoredPrefixes();

// Answers true when the type starts with a listed prefix, so "Text/CSS; charset=utf-8" is ignored.
// Leading blanks are not skipped: " text/css" does not match. An empty type is not ignored and
// gets a real session.
bool IsIgnoredContentType(const oru::string_t& contentType) {
  if (contentType.empty()) return false;
  // A copy of the global locale, kept in a named variable because the facet reference is valid
  // only while a locale holding it exists.
  const std::locale locale;
  const auto& ctype = std::use_facet<std::ctype<char>>(locale);
  for (const oru::string_t& prefix : g_ignoredContentTypePrefixes) {
    if (HasPrefixIgnoringCase(contentType, prefix, ctype)) return true;
  }
  return false;
}

WebContentCategorizer::WebContentCategorizer(oru::IServiceLocator* locator,
                                             const tn::engines::ReadableStreamList& pc,
                                             const tn::engines::ReadableStreamList& cat)
    : oru::TracerProvider(locator) {
  // The order matters: options and host services are set before Start, and the databases are
  // loaded into the started engine. A throw at any step abandons the construction, and the members
  // already built are released.
  engine_ = tn::engines::TcxEngine::Create(GetTracer());
  ConfigureEngine(locator);
  engine_->Start();
  engine_->LoadDatabase(TCX_DB_LEGACY, pc);
  engine_->LoadDatabase(TCX_DB_SCRIPTS, cat);
}

// The engine share goes first, then the resolver, then (base) the tracer.
WebContentCategorizer::~WebContentCategorizer() = default;

void WebContentCategorizer::ConfigureEngine(oru::IServiceLocator* locator) {
  // These are set on the engine itself; a URL categorizer chooses its own strategy and research
  // level on its session.
  engine_->SetOption(TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
  engine_->SetOption(TCX_OPTION_RESEARCH_LEVEL, 3);
  engine_->SetOption(TCX_OPTION_ASSIGN_THRESHOLD, 95);
  engine_->SetOption(TCX_OPTION_ASAP_CATEGORIZATION, 1);

  oru::ObjectPtr<rzk::icu::ICaseMap> caseMap;
  // Each of the four host services is required: a failed lookup throws, and the service is not
  // created.
  service::CheckResult(oru::GetService(locator, &caseMap), kSource, 76);
  oru::ObjectPtr<rzk::icu::ICharsetDetector> charsetDetector;
  service::CheckResult(oru::GetService(locator, &charsetDetector), kSource, 78);
  oru::ObjectPtr<rzk::icu::ICharsetConverterFactory> converterFactory;
  service::CheckResult(oru::GetService(locator, &converterFactory), kSource, 80);
  engine_->SetIcuFacade(GetTracer(), caseMap.get(), charsetDetector.get(),
                        converterFactory.get());

  // The resolver is kept in a member, unlike the text services, so the service holds its own
  // reference to it for as long as it lives.
  service::CheckResult(oru::GetService(locator, &hostResolver_), kSource, 84);
  engine_->SetDnsResolver(GetTracer(), hostResolver_.get());
  // The local references to the text services go here; the adapters hold
  // their own.
}

oru::result_t WebContentCategorizer::GetContentSessionFactory(
    IContentSessionFactory** factory) noexcept {
  if (factory == nullptr) return oru::kErrorInvalidArgument;
  // The cast picks one interface base to reach AddRef. The reference counts for the whole object,
  // so a caller holding just the factory keeps the service alive.
  static_cast<IWebContentCategorizer*>(this)->AddRef();
  *factory = this;
  return oru::kResultOk;
}

oru::result_t WebContentCategorizer::GetUrlCategorizerFactory(
    IUrlCategorizerFactory** factory) noexcept {
  if (factory == nullptr) return oru::kErrorInvalidArgument;
  static_cast<IWebContentCategorizer*>(this)->AddRef();
  *factory = this;
  return oru::kResultOk;
}

oru::result_t WebContentCategorizer::CreateResponseContentSession(
    const HttpResponseInfo* response, const ContentSessionOptions* options,
    IContentSession** session) noexcept {
  // Checked before the try block, so `response` and `options` can be dereferenced below.
  if (response == nullptr || options == nullptr || session == nullptr) {
    return oru::kErrorInvalidArgument;
  }
  try {
    // The caller gets kResultOk for a dummy session as well, so the result code does not tell the
    // two kinds apart. `*session` is assigned only after creation succeeds; a throw leaves it as
    // it was.
    if (IsIgnoredContentType(response->contentType)) {
      *session = NewDummyContentSession(GetTracer());
    } else {
      *session = NewContentSession(GetTracer(), *response, *options, engine_);
    }
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

// The new categorizer receives a share of the engine, not a reference to this service, so it keeps
// working on these databases after the service is released.
oru::result_t WebContentCategorizer::CreateUrlCategorizer(
    IUrlCategorizer** categorizer) noexcept {
  if (categorizer == nullptr) return oru::kErrorInvalidArgument;
  try {
    *categorizer = NewUrlCategorizer(GetTracer(), engine_);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

// Returns a copy of the shared pointer, so the engine lives at least as long as the caller keeps
// it.
std::shared_ptr<tn::engines::TcxEngine> WebContentCategorizer::GetEngine() noexcept {
  return engine_;
}

}  // namespace tn::web_content_categorizer_engine
