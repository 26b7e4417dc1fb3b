// URL categorizations per second through the engine's C interface, beside
// the database library's own checker on the same image and URLs:
//   BareChecker            one checker reused, Check only
//   BareCheckerPerUrl      a checker made for every check (as the engine's
//                          URL database makes one per lookup)
//   SessionReused          (a) one started legacy session, tcx_session_check_url
//   SessionPerUrl          (b) open, set options, start, check, close per URL
//   SessionDroppingTracer  (c) (a) with a tracer that drops level 800
//   SessionRecordingTracer (c) (a) with a tracer that keeps every line
// The image: 200 thousand black and 200 thousand white URL hashes, 20
// thousand black masks; the URLs mix hash hits, mask hits, white and
// unknown URLs.

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/url_bench_corpus.h"
#include "engine/tcx.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/engine/engine_harness.h"
#include "url_database/check_factory.h"
#include "url_database/create_check_factory.h"

namespace {

using rzk::bench::BenchUrls;
using rzk::bench::UrlImage;

int CountEvent(void* context, std::uint32_t, tcx_event*) {
  ++*static_cast<std::uint64_t*>(context);
  return 1;
}

// Drops level 800 at once; counts the rest.
class DroppingTracer final : public ml::ITracer2 {
 public:
  int trace(const char* text, std::uint32_t level) override {
    if (level == 800) return 0;
    lines += text[0] != '\0';
    return 0;
  }
  std::uint64_t lines = 0;
};

// Keeps every line in a ring of copies, as a host that records would.
class KeepingTracer final : public ml::ITracer2 {
 public:
  int trace(const char* text, std::uint32_t level) override {
    ring_[next_++ % ring_.size()].assign(text);
    return static_cast<int>(level);
  }

 private:
  std::array<std::string, 1024> ring_;
  std::size_t next_ = 0;
};

boost::shared_ptr<um::easy::CheckFactoryI> BareFactory() {
  auto factory = anon::easy::CreateCheckFactory(1, 0);
  if (factory->Load(rzk::test::MakeFile(UrlImage())) != um::db::LoadResult::Ok ||
      factory->Commit() != um::db::LoadResult::Ok) {
    std::abort();
  }
  return factory;
}

void BM_BareChecker(benchmark::State& state) {
  const auto factory = BareFactory();
  const auto checker = factory->CreateURLChecker();
  const auto& urls = BenchUrls();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(checker->Check(urls[i++ % urls.size()], nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareCheckerPerUrl(benchmark::State& state) {
  const auto factory = BareFactory();
  const auto& urls = BenchUrls();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto checker = factory->CreateURLChecker();
    benchmark::DoNotOptimize(checker->Check(urls[i++ % urls.size()], nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}

void RunReused(benchmark::State& state, ml::SharedTracer tracer) {
  rzk::test::EngineHarness harness(std::move(tracer));
  if (harness.LoadLegacy(UrlImage()) != TCX_OK) std::abort();
  std::uint64_t events = 0;
  tcx_session* session = harness.OpenSession(&CountEvent, &events);
  if (session == nullptr) std::abort();
  const auto& urls = BenchUrls();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tcx_session_check_url(session, urls[i++ % urls.size()].c_str()));
  }
  tcx_session_close(session);
  state.SetItemsProcessed(state.iterations());
  state.counters["events/url"] = double(events) / double(state.iterations());
}

void BM_SessionReused(benchmark::State& state) { RunReused(state, ml::SharedTracer()); }

void BM_SessionDroppingTracer(benchmark::State& state) {
  RunReused(state, ml::SharedTracer(new DroppingTracer));
}

void BM_SessionRecordingTracer(benchmark::State& state) {
  RunReused(state, ml::SharedTracer(new KeepingTracer));
}

void BM_SessionPerUrl(benchmark::State& state) {
  rzk::test::EngineHarness harness;
  if (harness.LoadLegacy(UrlImage()) != TCX_OK) std::abort();
  std::uint64_t events = 0;
  const auto& urls = BenchUrls();
  std::size_t i = 0;
  for (auto _ : state) {
    tcx_session* session = harness.OpenSession(&CountEvent, &events);
    benchmark::DoNotOptimize(tcx_session_check_url(session, urls[i++ % urls.size()].c_str()));
    tcx_session_close(session);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BareChecker);
BENCHMARK(BM_BareCheckerPerUrl);
BENCHMARK(BM_SessionReused);
BENCHMARK(BM_SessionPerUrl);
BENCHMARK(BM_SessionDroppingTracer);
BENCHMARK(BM_SessionRecordingTracer);

}  // namespace
