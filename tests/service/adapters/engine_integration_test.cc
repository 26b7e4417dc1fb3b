// The service's engine set-up against the real engine: a WebContentCategorizer
// over the shared legacy test image and a small script database, and engine
// sessions run the way the URL categorizers run them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/exception/check_failed_exception.h"
#include "runtime/host/tracer.h"
#include "runtime/object/module_object_count.h"
#include "runtime/object/object_impl.h"
#include "service/web_content_categorizer_impl.h"
#include "tests/service/adapters/fake_host_services.h"
#include "tests/service/adapters/legacy_url_verdict.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"
#include "tests/support/scripts/script_image.h"

namespace tn::web_content_categorizer_engine {
namespace {

using rzk::test::adapters::FakeCaseMap;
using rzk::test::adapters::FakeCharsetDetector;
using rzk::test::adapters::FakeConverterFactory;
using rzk::test::adapters::FakeResolver;
using rzk::test::adapters::FakeStream;
using rzk::test::adapters::LegacyUrlVerdict;
using rzk::test::adapters::LiveHandedOut;

using Service = oru::detail::ObjectImpl<WebContentCategorizer>;

// Builds the real service over fake host services. The loaded images arrive as streams, and what
// the service and its engine hold must be given back by the time the fixture is destroyed.
class EngineIntegrationTest : public ::testing::Test {
 protected:
  EngineIntegrationTest() {
    // Both counters are process-wide, so the destructor compares with these starting values.
    objectsBefore_ = oru::g_moduleObjectCount.load();
    liveBefore_ = LiveHandedOut().load();
    locator_.Provide(oru::ITracer::kIid, &tracer_);
    locator_.Provide(rzk::icu::ICaseMap::kIid, &caseMap_);
    locator_.Provide(rzk::icu::ICharsetDetector::kIid, &detector_);
    locator_.Provide(rzk::icu::ICharsetConverterFactory::kIid, &factory_);
    locator_.Provide(rzk::IHostResolver::kIid, &resolver_);
    // The fake answers a reverse lookup of whatever address with both names. The second is a host
    // the verdict table puts in category 5, which gives the address URL below something to match.
    resolver_.names = {"none.example", "black.example"};
  }
  // Checks that the service, its engine share and the streams are gone and that no fake is still
  // referenced. It also covers the test where construction throws, so a half-built service must
  // clean up too.
  ~EngineIntegrationTest() override {
    EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
    EXPECT_EQ(LiveHandedOut().load(), liveBefore_);
    for (std::uint32_t count : {tracer_.RefCount(), caseMap_.RefCount(), detector_.RefCount(),
                                factory_.RefCount(), resolver_.RefCount(), locator_.RefCount()}) {
      EXPECT_EQ(count, 1u);
    }
  }

  // Wraps an image in a one-item list, the form in which databases are handed to the service. The
  // stream is born with a count of 1 and is not released here, so the list has to take that count
  // over.
  static tn::engines::ReadableStreamList Items(const std::string& image) {
    tn::engines::ReadableStreamList items;
    items.emplace_back(new FakeStream(image, {}, "item"));
    return items;
  }

  // The smallest script database these tests need: one registered library script whose entry
  // function returns 0.
  static std::string ScriptImage() {
    rzk::test::ScriptImageWriter writer;
    writer.Script(rzk::test::RegisteringScript("test/library", "library", "entry",
                                                 "function entry() return 0 end"));
    return writer.Image();
  }

  // The caller owns the returned service and must call Release on it. Construction loads the
  // images, so a broken one throws from here and leaves nothing to release.
  Service* Make(const std::string& urlImage) {
    return Service::Create(&locator_, Items(urlImage), Items(ScriptImage()));
  }

  rzk::test::RecordingTracer tracer_;
  FakeCaseMap caseMap_;
  FakeCharsetDetector detector_;
  FakeConverterFactory factory_;
  FakeResolver resolver_;
  rzk::test::ServiceLocatorStub locator_;
  std::int32_t objectsBefore_ = 0;
  int liveBefore_ = 0;
};

// Covers a listed host, a whitelisted one, an unknown one, a host with a page path and a bare
// address. In a verdict, "5(1)" stands under the conclusive categories, and an empty "{ }" means
// none were found.
TEST_F(EngineIntegrationTest, UrlVerdictsFromTheLoadedImage) {
  Service* service = Make(rzk::test::LegacyTestImage());
  const auto engine = service->GetEngine();
  service->Release();  // the engine share is enough from here on
  const struct {
    const char* url;
    const char* verdict;
  } cases[] = {
      {"http://black.example/",
       "whitelisted: false, conclusive categories: { 5(1) }, possible categories: { }"},
      {"http://white.example/a",
       "whitelisted: true, conclusive categories: { }, possible categories: { }"},
      {"http://unknown.example/",
       "whitelisted: false, conclusive categories: { }, possible categories: { }"},
      {"http://mixed.example/page",
       "whitelisted: false, conclusive categories: { 12(1) }, possible categories: { }"},
      {"http://10.1.2.3/", "whitelisted: false, conclusive categories: { 5(1) }, "
                           "possible categories: { }"},
  };
  for (const auto& c : cases) EXPECT_EQ(LegacyUrlVerdict(engine, c.url), c.verdict) << c.url;
  // The address URL is the last case, so the resolver still holds its argument: the host part
  // alone, without scheme or slash.
  EXPECT_EQ(resolver_.lastAddress, "10.1.2.3");
}

TEST_F(EngineIntegrationTest, EngineTracesReachTheHostTracer) {
  Service* service = Make(rzk::test::LegacyTestImage());
  // The service is dropped at once, because loading and tearing down already produce the traces
  // examined below.
  service->Release();
  bool sawProgress = false;
  for (const auto& line : tracer_.Lines()) {
    EXPECT_TRUE(line.level == 0 || line.level == 300 || line.level == 500 ||
                line.level == 700 || line.level == 800)
        << line.level;
    // Without this flag the test would pass on an empty trace, since the loop would then check
    // nothing.
    sawProgress = sawProgress || line.level == 700;
  }
  EXPECT_TRUE(sawProgress);
}

// Tries a short text and 300 bytes of 0xff. Both must be refused by the same check while the
// engine loads.
TEST_F(EngineIntegrationTest, BrokenUrlImageFailsTheLoadCheck) {
  for (const std::string& image : {std::string("DOZO broken"), std::string(300, '\xff')}) {
    try {
      // Release is reached only if the build wrongly succeeds; it then frees the service so that
      // the failure is not followed by a leak report.
      Make(image)->Release();
      ADD_FAILURE() << "built from a broken image";
    } catch (const oru::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "tcx_engine");
      EXPECT_EQ(e.line(), 58);
    }
  }
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
