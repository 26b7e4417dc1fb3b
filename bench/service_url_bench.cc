// URL categorizations per second through the host interface, beside the
// engine's C interface on the same image and URLs, on one thread and on 8:
//   HostInterface   librzk_engine.so loaded with dlopen, the service made
//                   over a storage folder, one URL categorizer per thread
//                   (IUrlCategorizer::CategorizeUrl with a verdict record);
//                   the host tracer takes level 300 only
//   CInterface      one started legacy session per thread on one engine,
//                   tcx_session_check_url with an event-counting callback
// The image: 200 thousand black and 200 thousand white URL hashes, 20
// thousand black masks; the URLs mix hash hits, mask hits, white and
// unknown URLs. The storage also holds the sample script database, which
// the service needs and URL checks do not use.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/host_bench_service.h"
#include "bench/url_bench_corpus.h"
#include "engine/tcx.h"
#include "runtime/result/result_codes.h"
#include "service/verdict.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/host/url_client.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif
#ifndef RZK_SAMPLE_STORAGE
#error "RZK_SAMPLE_STORAGE names the sample storage folder"
#endif

namespace {

namespace svc = tn::web_content_categorizer_engine;

using rzk::bench::BenchUrls;
using rzk::bench::UrlImage;

// The module, its service over a storage folder with the image, for the
// whole run.
rzk::bench::HostBenchService& Setup() {
  static rzk::bench::HostBenchService setup(RZK_MODULE_PATH, RZK_SAMPLE_STORAGE, UrlImage());
  return setup;
}

void BM_HostInterface(benchmark::State& state) {
  rzk::host::UrlClient client;
  if (client.Open(Setup().service()) != oru::kResultOk) std::abort();
  svc::IUrlCategorizer* categorizer = client.categorizer();
  const auto& urls = BenchUrls();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 37;
  svc::Verdict verdict;
  std::uint64_t categories = 0;
  for (auto _ : state) {
    const std::string& url = urls[i++ % urls.size()];
    const svc::UrlText text{url.c_str(), url.size()};
    if (categorizer->CategorizeUrl(&text, &verdict) != oru::kResultOk) std::abort();
    categories += verdict.conclusiveCategories.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["categories/url"] = benchmark::Counter(
      double(categories) / double(state.iterations()), benchmark::Counter::kAvgThreads);
}

int CountEvent(void* context, std::uint32_t, tcx_event*) {
  ++*static_cast<std::uint64_t*>(context);
  return 1;
}

rzk::test::EngineHarness& Harness() {
  static rzk::test::EngineHarness* harness = [] {
    auto* made = new rzk::test::EngineHarness();
    if (made->LoadLegacy(UrlImage()) != TCX_OK) std::abort();
    return made;
  }();
  return *harness;
}

void BM_CInterface(benchmark::State& state) {
  std::uint64_t events = 0;
  tcx_session* session = Harness().OpenSession(&CountEvent, &events);
  if (session == nullptr) std::abort();
  const auto& urls = BenchUrls();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 37;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tcx_session_check_url(session, urls[i++ % urls.size()].c_str()));
  }
  tcx_session_close(session);
  state.SetItemsProcessed(state.iterations());
  state.counters["events/url"] = benchmark::Counter(double(events) / double(state.iterations()),
                                                    benchmark::Counter::kAvgThreads);
}

BENCHMARK(BM_HostInterface)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CInterface)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
