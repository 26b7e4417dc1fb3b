// WebContentCategorizer over the scripted engine, with recording stand-ins
// for the content sessions and URL categorizers it creates.

#include "service/web_content_categorizer_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/exception/get_interface_exception.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "service/inner_object_creation.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/adapters/scripted_engine/service_fixture.h"

namespace tn::web_content_categorizer_engine {
namespace {

namespace scripted = rzk::test::scripted;
using Journal = scripted::Journal;
using oru::CheckFailedException;
using oru::CheckResultFailedException;
using rzk::test::ThrowsCheck;

// What the creators saw, and how they answer.
struct Creations {
  std::string kind;  // "content", "dummy" or "url"
  oru::ITracer* tracer = nullptr;
  std::string url, contentType;
  std::uint32_t contentLength = 0;
  int researchLevel = 0, asap = 0;
  // This is a bare address for comparison and no share, so the record does not keep an engine
  // alive.
  const void* engine = nullptr;
  int throwWhat = 0;  // 0 none, 1 bad_alloc, 2 check failure
};
// The creators are free functions and cannot reach the fixture, so they report through this one
// global. It must be reset before each use, or a test could see the values of an earlier one.
Creations g_creations;

// The creators call this after recording their arguments and before making an object, so a planned
// failure leaves a record but nothing to release.
void MaybeThrow() {
  if (g_creations.throwWhat == 1) throw std::bad_alloc();
  if (g_creations.throwWhat == 2) throw oru::CheckFailedException("content_session", 1);
}

// Answers 0 to every call without touching its arguments. What matters is the engine share it
// holds, which the lifetime test counts.
class StandInSession : public oru::object::Ifaces<IContentSession> {
 public:
  explicit StandInSession(std::shared_ptr<tn::engines::TcxEngine> engine)
      : engine_(std::move(engine)) {}
  oru::result_t AppendContent(const ContentChunk*, bool*) noexcept override { return 0; }
  oru::result_t EndOfData() noexcept override { return 0; }
  oru::result_t GetVerdict(Verdict*) noexcept override { return 0; }

 private:
  std::shared_ptr<tn::engines::TcxEngine> engine_;
};

// Holds an engine share in the same way, for the URL side.
class StandInCategorizer : public oru::object::Ifaces<IUrlCategorizer> {
 public:
  explicit StandInCategorizer(std::shared_ptr<tn::engines::TcxEngine> engine)
      : engine_(std::move(engine)) {}
  oru::result_t CategorizeUrl(const UrlText*, Verdict*) noexcept override { return 0; }

 private:
  std::shared_ptr<tn::engines::TcxEngine> engine_;
};

}  // namespace

// This sits outside the unnamed namespace because it needs external linkage: the service's calls
// are bound to it by the linker, so its signature must stay the same as the declared one.
IContentSession* NewContentSession(oru::ITracer* tracer, const HttpResponseInfo& response,
                                   const ContentSessionOptions& options,
                                   std::shared_ptr<tn::engines::TcxEngine> engine) {
  g_creations.kind = "content";
  g_creations.tracer = tracer;
  // The text is copied, since a view would dangle once the caller's response is gone.
  g_creations.url = std::string(response.url.view());
  g_creations.contentType = std::string(response.contentType.view());
  g_creations.contentLength = response.contentLength;
  g_creations.researchLevel = options.researchLevel;
  g_creations.asap = options.asapCategorization;
  // The address must be read before the share is moved into the new object, because a moved-from
  // shared_ptr is null.
  g_creations.engine = engine.get();
  MaybeThrow();
  return oru::detail::ObjectImpl<StandInSession>::Create(std::move(engine));
}

// A dummy session gets no engine, so it holds a null share and does not prolong the engine's life.
// The record's engine field keeps its former value.
IContentSession* NewDummyContentSession(oru::ITracer* tracer) {
  g_creations.kind = "dummy";
  g_creations.tracer = tracer;
  MaybeThrow();
  return oru::detail::ObjectImpl<StandInSession>::Create(nullptr);
}

IUrlCategorizer* NewUrlCategorizer(oru::ITracer* tracer,
                                   std::shared_ptr<tn::engines::TcxEngine> engine) {
  g_creations.kind = "url";
  g_creations.tracer = tracer;
  g_creations.engine = engine.get();
  MaybeThrow();
  return oru::detail::ObjectImpl<StandInCategorizer>::Create(std::move(engine));
}

namespace {

// Constructs the service over the scripted engine and calls it through its interfaces. Its
// requests for sessions and URL categorizers end in the creators above, which record the arguments
// in g_creations or throw as planned.
class WebContentCategorizerTest : public rzk::test::adapters::ServiceFixture {
 protected:
  WebContentCategorizerTest() { g_creations = Creations(); }

  using Service = oru::detail::ObjectImpl<WebContentCategorizer>;

  // Returns the service with one reference that the test has to release. With one item per list,
  // its engine ends up with the databases db2 and db3.
  Service* Make() { return Service::Create(&locator_, Items({"url-db"}), Items({"scripts"})); }
};

TEST_F(WebContentCategorizerTest, BuildsTheEngineInOrder) {
  Service* service = Service::Create(&locator_, Items({"pc1", "pc2"}), Items({"cat1"}));
  // The options, the text services and the resolver are in place before the engine starts, and the
  // databases follow after that, URLs before scripts. In an option entry the first number is the
  // option and the second its value: "1 95" sets the assign threshold to 95 and "3 3" the research
  // level to 3.
  EXPECT_EQ(scripted::Log(),
            (Journal{"engine_create", "engine_set_option 4 2", "engine_set_option 3 3",
                     "engine_set_option 1 95", "engine_set_option 2 1", "engine_set_icu_facade",
                     "engine_set_dns_resolver", "engine_start", "db_create 1 db2",
                     "db_load db2 pc1", "db_load db2 pc2 last", "db_create 2 db3",
                     "db_load db3 cat1 last"}));
  // The adapters hold the text services; the service and the proxy the resolver.
  EXPECT_EQ(caseMap_.RefCount(), 2u);
  EXPECT_EQ(detector_.RefCount(), 2u);
  EXPECT_EQ(factory_.RefCount(), 2u);
  // The fake's own reference, the service's and the proxy's make 3.
  EXPECT_EQ(resolver_.RefCount(), 3u);
  EXPECT_EQ(service->RefCount(), 1u);
  service->Release();
}

TEST_F(WebContentCategorizerTest, TeardownReleasesEngineResolverThenTracer) {
  resolver_.Journal(&scripted::Log(), "resolver");
  Service* service = Make();
  scripted::Log().clear();
  service->Release();
  // The resolver is released twice, once for the engine's proxy and once for the service's own
  // reference, and both come after the engine is destroyed.
  EXPECT_EQ(scripted::Log(), (Journal{"db_destroy db2", "db_destroy db3", "engine_destroy",
                                      "release resolver", "release resolver"}));
}

TEST_F(WebContentCategorizerTest, MissingHostServicesFailTheConstruction) {
  const struct {
    oru::iid_t missing;
    std::int32_t line;
  } cases[] = {{rzk::icu::ICaseMap::kIid, 76},
               {rzk::icu::ICharsetDetector::kIid, 78},
               {rzk::icu::ICharsetConverterFactory::kIid, 80},
               {rzk::IHostResolver::kIid, 84}};
  for (const auto& c : cases) {
    scripted::Reset();
    rzk::test::ServiceLocatorStub locator;
    locator.Provide(oru::ITracer::kIid, &tracer_);
    locator.Provide(rzk::icu::ICaseMap::kIid, &caseMap_);
    locator.Provide(rzk::icu::ICharsetDetector::kIid, &detector_);
    locator.Provide(rzk::icu::ICharsetConverterFactory::kIid, &factory_);
    locator.Provide(rzk::IHostResolver::kIid, &resolver_);
    // Providing null replaces the entry made above, so exactly one service is missing in each
    // pass.
    locator.Provide(c.missing, nullptr);
    // This code must arrive unchanged in the exception, which shows that the locator's answer is
    // passed on and not replaced by a general one.
    locator.SetMissingResult(0x80000045);
    EXPECT_TRUE(ThrowsCheck<CheckResultFailedException>(
        [&] { Service::Create(&locator, Items({"pc"}), Items({"cat"})); },
        "web_content_categorizer_impl", c.line, 0x80000045))
        << std::hex << c.missing;
    // The host services are looked up before the first load, so a missing one leaves no database
    // entry in the journal.
    EXPECT_TRUE(Entries("db_").empty());
  }

  // A missing tracer is reported differently, with a GetInterfaceException instead of a failed
  // check, and so early that not even the engine is created.
  scripted::Reset();
  rzk::test::ServiceLocatorStub noTracer;
  // The exception is caught by hand because its result code is needed as well as its type.
  try {
    Service::Create(&noTracer, Items({"pc"}), Items({"cat"}));
    ADD_FAILURE() << "no exception";
  } catch (const oru::GetInterfaceException& e) {
    EXPECT_EQ(e.GetResult(), 0x8000004cu);
  }
  EXPECT_TRUE(scripted::Log().empty());
}

TEST_F(WebContentCategorizerTest, EngineFailuresFailTheConstruction) {
  const struct {
    const char* function;
    int skip;  // successful calls before the failing one
    std::int32_t line;
  } cases[] = {{"tcx_engine_create", 0, 20},         {"tcx_engine_set_option", 2, 61},
               {"tcx_engine_set_icu_facade", 0, 106}, {"tcx_engine_set_dns_resolver", 0, 92},
               {"tcx_engine_start", 0, 112},          {"tcx_db_create", 1, 73},
               {"tcx_db_load", 1, 58}};
  for (const auto& c : cases) {
    scripted::Reset();
    // Plans for one function are used up in order, so `skip` calls succeed and the next one fails.
    // With 2 for tcx_engine_set_option, the third option fails; with 1 for tcx_db_load, the URL
    // item loads and the script item fails. The fixture then checks that the abandoned service
    // left no handles.
    scripted::Plan(c.function, TCX_OK, c.skip);
    scripted::Plan(c.function, TCX_FAILED);
    EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { Make(); }, "tcx_engine", c.line))
        << c.function;
  }
}

TEST_F(WebContentCategorizerTest, EmptyUrlItemsFailBeforeTheScriptsAreRead) {
  tn::engines::ReadableStreamList cat = Items({"cat"});
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>(
      [&] { Service::Create(&locator_, tn::engines::ReadableStreamList(), cat); }, "tcx_engine",
      71));
  // The size is the first thing asked of an item, so no size call means that the script stream was
  // not touched.
  EXPECT_EQ(static_cast<rzk::test::adapters::FakeStream*>(cat[0].get())->sizeCalls, 0);
  EXPECT_TRUE(Entries("db_").empty());
}

TEST_F(WebContentCategorizerTest, QueryInterfaceTable) {
  Service* service = Make();
  // The service has several interface bases, whose addresses can differ inside one object.
  // Comparing with this pointer makes sure that the answer is the right base.
  IWebContentCategorizer* primary = service;
  void* face = nullptr;
  ASSERT_EQ(service->QueryInterface(0, &face), 0u);
  EXPECT_EQ(face, primary);
  primary->Release();
  ASSERT_EQ(service->QueryInterface(IWebContentCategorizer::kIid, &face), 0u);
  EXPECT_EQ(face, primary);
  primary->Release();
  ASSERT_EQ(service->QueryInterface(detail::ITcxController::kIid, &face), 0u);
  EXPECT_EQ(face, static_cast<detail::ITcxController*>(service));
  // A void pointer has to be cast back to the very interface that was asked for; another base
  // would give a wrong address.
  static_cast<detail::ITcxController*>(face)->Release();
  // The first two are interfaces of objects the service creates and not of the service itself, so
  // it must refuse them like the unknown id.
  for (oru::iid_t other : {IContentSession::kIid, IUrlCategorizer::kIid, 0x12345678u}) {
    // The variable still holds the pointer from the query above, which would spoil the null check
    // below.
    face = nullptr;
    EXPECT_EQ(service->QueryInterface(other, &face), oru::kErrorInterfaceNotSupported);
    EXPECT_EQ(face, nullptr);
  }
  EXPECT_EQ(service->RefCount(), 1u);
  service->Release();
}

TEST_F(WebContentCategorizerTest, FactoryGettersAddAReference) {
  Service* service = Make();
  IWebContentCategorizer* categorizer = service;
  IContentSessionFactory* contentFactory = nullptr;
  IUrlCategorizerFactory* urlFactory = nullptr;
  ASSERT_EQ(categorizer->GetContentSessionFactory(&contentFactory), 0u);
  ASSERT_EQ(categorizer->GetUrlCategorizerFactory(&urlFactory), 0u);
  EXPECT_EQ(contentFactory, static_cast<IContentSessionFactory*>(service));
  EXPECT_EQ(urlFactory, static_cast<IUrlCategorizerFactory*>(service));
  // Both factories are the service itself seen through other bases, so the two getters raise the
  // same count: 1 + 2 = 3.
  EXPECT_EQ(service->RefCount(), 3u);
  // A null output pointer is answered with an error code, and the count below shows that no
  // reference was added for it.
  EXPECT_EQ(categorizer->GetContentSessionFactory(nullptr), oru::kErrorInvalidArgument);
  contentFactory->Release();
  urlFactory->Release();
  EXPECT_EQ(service->RefCount(), 1u);
  service->Release();
}

TEST_F(WebContentCategorizerTest, ContentSessionsByContentType) {
  Service* service = Make();
  // Upper case and parameters do not matter: "TEXT/CSS; charset=utf-8" gets a dummy session just
  // as "text/css" does. An empty type gets a content session.
  const struct {
    const char* type;
    const char* kind;
  } cases[] = {{"text/css", "dummy"},       {"TEXT/CSS; charset=utf-8", "dummy"},
               {"Font/woff2", "dummy"},     {"application/xml+rss", "dummy"},
               {"text/html", "content"},    {"text/plain", "content"},
               {"image/png", "content"},    {"", "content"},
               {"application/rs", "content"}};
  for (const auto& c : cases) {
    // Clearing the record keeps the values of the previous row from satisfying the checks of this
    // one.
    g_creations = Creations();
    HttpResponseInfo response;
    response.url = oru::string_t("http://example.com/page");
    response.contentType = oru::string_t(c.type);
    response.contentLength = 1234;
    ContentSessionOptions options{4, 0};
    IContentSession* session = nullptr;
    ASSERT_EQ(service->CreateResponseContentSession(&response, &options, &session), 0u) << c.type;
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(g_creations.kind, c.kind) << c.type;
    EXPECT_EQ(g_creations.tracer, &tracer_);
    // The dummy creator records only its kind and the tracer, so the other fields mean something
    // for content sessions alone.
    if (g_creations.kind == "content") {
      EXPECT_EQ(g_creations.url, "http://example.com/page");
      EXPECT_EQ(g_creations.contentType, c.type);
      EXPECT_EQ(g_creations.contentLength, 1234u);
      EXPECT_EQ(g_creations.researchLevel, 4);
      EXPECT_EQ(g_creations.asap, 0);
      EXPECT_EQ(g_creations.engine, service->GetEngine().get());
    }
    session->Release();
  }
  service->Release();
}

TEST_F(WebContentCategorizerTest, CreationFailuresAnswerResultCodes) {
  Service* service = Make();
  HttpResponseInfo response;
  response.contentType = oru::string_t("text/html");
  ContentSessionOptions options;
  // These values are not null and are never dereferenced; they show at the end that failed calls
  // leave the output pointers untouched.
  IContentSession* session = reinterpret_cast<IContentSession*>(0x1);
  IUrlCategorizer* categorizer = reinterpret_cast<IUrlCategorizer*>(0x1);

  EXPECT_EQ(service->CreateResponseContentSession(nullptr, &options, &session),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(service->CreateResponseContentSession(&response, nullptr, &session),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(service->CreateResponseContentSession(&response, &options, nullptr),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(service->CreateUrlCategorizer(nullptr), oru::kErrorInvalidArgument);

  g_creations.throwWhat = 1;
  EXPECT_EQ(service->CreateResponseContentSession(&response, &options, &session),
            oru::kErrorOutOfMemory);
  EXPECT_EQ(service->CreateUrlCategorizer(&categorizer), oru::kErrorOutOfMemory);
  // A failed check carries no result code, so it is answered with a code of its own, unlike the
  // bad_alloc above. No exception may leave these interface methods.
  g_creations.throwWhat = 2;
  // This type leads to the dummy creator, so the failure path is covered for both kinds of
  // session.
  response.contentType = oru::string_t("text/css");
  EXPECT_EQ(service->CreateResponseContentSession(&response, &options, &session),
            oru::kErrorExceptionHasNoResult);
  EXPECT_EQ(service->CreateUrlCategorizer(&categorizer), oru::kErrorExceptionHasNoResult);
  EXPECT_EQ(session, reinterpret_cast<IContentSession*>(0x1));
  EXPECT_EQ(categorizer, reinterpret_cast<IUrlCategorizer*>(0x1));

  int errors = 0;
  for (const auto& line : tracer_.Lines()) errors += line.level == 300 ? 1 : 0;
  // Two kinds of exception in two calls each give 4 lines of level 300; the four refused null
  // arguments add none.
  EXPECT_EQ(errors, 4);
  service->Release();
}

TEST_F(WebContentCategorizerTest, SessionsKeepTheEngineAfterTheServiceGoes) {
  Service* service = Make();
  HttpResponseInfo response;
  response.contentType = oru::string_t("text/html");
  ContentSessionOptions options;
  IContentSession* session = nullptr;
  IUrlCategorizer* categorizer = nullptr;
  ASSERT_EQ(service->CreateResponseContentSession(&response, &options, &session), 0u);
  ASSERT_EQ(service->CreateUrlCategorizer(&categorizer), 0u);
  EXPECT_EQ(g_creations.kind, "url");
  EXPECT_EQ(service->GetEngine().use_count(), 4);  // service, two stand-ins, this copy
  service->Release();
  // The temporary copy is gone and the service has dropped its share, so of four shares two
  // remain, one in the session and one in the categorizer. Each release below takes one, and the
  // engine and its databases go with the last.
  EXPECT_EQ(scripted::LiveEngines(), 1);
  EXPECT_EQ(scripted::LiveDatabases(), 2);
  session->Release();
  EXPECT_EQ(scripted::LiveEngines(), 1);
  categorizer->Release();
  EXPECT_EQ(scripted::LiveEngines(), 0);
  EXPECT_EQ(scripted::LiveDatabases(), 0);
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
