// One categorizer service shared by several threads: each thread runs its own
// engine sessions on the shared engine (as URL categorizers do), takes and
// drops references to the service, and the last holder's release tears the
// service down while the others may still be running. Run under ASan and TSan.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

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

using rzk::test::HostObject;

// Host services without state, safe for any number of threads.
class StatelessCaseMap final : public HostObject<rzk::icu::ICaseMap> {
 public:
  // Appends to the output without clearing it first, so the caller has to pass an empty string.
  oru::result_t Utf8ToLower(const rzk::icu::TextRange* input,
                            oru::string_t* output) noexcept override {
    for (std::uint64_t i = 0; i < input->size; ++i) {
      // The cast to unsigned char is needed because std::tolower is undefined for negative values
      // other than EOF, and a plain char above 127 may be negative.
      output->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(input->data[i]))));
    }
    return 0;
  }
};
class StatelessDetector final : public HostObject<rzk::icu::ICharsetDetector> {
 public:
  // Gives the code that the detector adapter turns into TCX_NO_MATCH, and leaves the match
  // untouched.
  oru::result_t Detect(const rzk::icu::TextRange*, bool, rzk::icu::CharsetMatch*) noexcept override {
    return 0x8000004a;
  }
};
class StatelessFactory final : public HostObject<rzk::icu::ICharsetConverterFactory> {
 public:
  // Refuses each request and never writes the out pointer, so no converters exist in this test.
  oru::result_t CreateCharsetConverter(const oru::string_t*, const oru::string_t*,
                                       rzk::icu::ICharsetConverter**) noexcept override {
    return 0x80000046;
  }
};
class StatelessResolver final : public HostObject<rzk::IHostResolver> {
 public:
  oru::result_t Lookup(const oru::string_t*, oru::vector_t<oru::string_t>*) noexcept override {
    return 0x80000043;
  }
  oru::result_t ReverseLookup(const oru::string_t* address,
                              oru::vector_t<oru::string_t>* domains) noexcept override {
    // Just one address has names. The listed host black.example comes second, after a harmless
    // one, so a categorizer that looked at the first name alone would miss it.
    if (address->view() != "10.1.2.3") return 0x8000004c;
    domains->emplace_back("none.example");
    domains->emplace_back("black.example");
    return 0;
  }
};

TEST(ThreadedEngineTest, SharedEngineSessionsOnManyThreads) {
  rzk::test::RecordingTracer tracer;
  tracer.TraceUpTo(700);  // keep the per-URL detail lines out of the record
  StatelessCaseMap caseMap;
  StatelessDetector detector;
  StatelessFactory factory;
  StatelessResolver resolver;
  rzk::test::ServiceLocatorStub locator;
  locator.Provide(oru::ITracer::kIid, &tracer);
  locator.Provide(rzk::icu::ICaseMap::kIid, &caseMap);
  locator.Provide(rzk::icu::ICharsetDetector::kIid, &detector);
  locator.Provide(rzk::icu::ICharsetConverterFactory::kIid, &factory);
  locator.Provide(rzk::IHostResolver::kIid, &resolver);
  // Taken before the service is created. The same value after the join shows that the service and
  // the module objects it made are gone.
  const std::int32_t objectsBefore = oru::g_moduleObjectCount.load();

  tn::engines::ReadableStreamList pc, cat;
  pc.emplace_back(new rzk::test::adapters::FakeStream(rzk::test::LegacyTestImage(), {}, "pc"));
  rzk::test::ScriptImageWriter scripts;
  scripts.Script(rzk::test::RegisteringScript("t/lib", "library", "entry", ""));
  cat.emplace_back(new rzk::test::adapters::FakeStream(scripts.Image(), {}, "cat"));
  // The returned service carries one reference that belongs to this thread, which gives it up
  // after starting the workers.
  auto* service = oru::detail::ObjectImpl<WebContentCategorizer>::Create(&locator, pc, cat);

  const struct {
    const char* url;
    const char* verdict;
  } cases[] = {
      {"http://black.example/", "whitelisted: false, conclusive categories: { 5(1) }, "
                                "possible categories: { }"},
      {"http://white.example/a", "whitelisted: true, conclusive categories: { }, "
                                 "possible categories: { }"},
      {"http://unknown.example/", "whitelisted: false, conclusive categories: { }, "
                                  "possible categories: { }"},
      {"http://10.1.2.3/", "whitelisted: false, conclusive categories: { 5(1) }, "
                           "possible categories: { }"},
  };
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The reference is taken here, before the thread starts. If the thread took its own, the main
    // thread's release could destroy the service first.
    service->AddRef();
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays valid because the threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      // This pointer lives until the lambda returns, after the thread's Release. The engine can
      // therefore outlive the service for a moment, and its destruction must not need the service.
      std::shared_ptr<tn::engines::TcxEngine> engine = service->GetEngine();
      for (int round = 0; round < kRounds; ++round) {
        // Threads start at different cases and move on by one each round: thread 1 runs cases 1,
        // 2, 3, 0. With 8 threads, each URL is used by two of them in a given round number.
        const auto& c = cases[(t + round) % 4];
        try {
          if (rzk::test::adapters::LegacyUrlVerdict(engine, c.url) != c.verdict) mismatches.fetch_add(1);
        } catch (...) {
          failures.fetch_add(1);
        }
        // Happens in rounds 0, 10 and so on up to 140, which makes 15 times per thread. It mixes
        // reference traffic on the service with running sessions.
        if (round % 10 == 0) {
          IUrlCategorizerFactory* urlFactory = nullptr;
          if (service->GetUrlCategorizerFactory(&urlFactory) == 0) urlFactory->Release();
          engine = service->GetEngine();
        }
      }
      service->Release();  // the last one out destroys the service
    });
  }
  // From here on the workers' references alone keep the service alive, so any thread may be the
  // one that destroys it.
  service->Release();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore);
  pc = tn::engines::ReadableStreamList();
  cat = tn::engines::ReadableStreamList();
  // The one remaining reference is the test's own. A higher count would mean that the service
  // leaked a host object.
  for (std::uint32_t count : {tracer.RefCount(), caseMap.RefCount(), detector.RefCount(),
                              factory.RefCount(), resolver.RefCount(), locator.RefCount()}) {
    EXPECT_EQ(count, 1u);
  }
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
