// Content sessions through the host interface, beside the engine's C
// interface on the same pages and databases:
//   Host*   librzk_engine.so loaded with dlopen, the service made over a
//           storage folder, one content session per page
//           (CreateResponseContentSession, AppendContent per chunk,
//           EndOfData, GetVerdict); the host tracer takes level 300 only
//   C*      one content-strategy session per page opened on one engine
//           (tcx_session_open, options, start, the URL with the same
//           made-up header, tcx_session_append_data per chunk, end of data,
//           close), with an event-counting callback, and the same text
//           services behind the same adapters
// Small*: a 2 KB HTML page, the whole body in one chunk: sessions per second.
// Large*: a 1 MB HTML page in 16 KB chunks: bytes per second.
// The databases: a URL and keyword image of a few hosts and keywords, and
// the sample script database.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/host_bench_service.h"
#include "engine/tcx.h"
#include "runtime/result/result_codes.h"
#include "service/tcx_icu_adapters.h"
#include "service/verdict.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/host/page_client.h"
#include "tests/support/host/text_services.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif
#ifndef RZK_SAMPLE_STORAGE
#error "RZK_SAMPLE_STORAGE names the sample storage folder"
#endif

namespace {

namespace svc = tn::web_content_categorizer_engine;

constexpr std::uint64_t kLargeChunk = 16 * 1024;
constexpr char kUrl[] = "http://news.example/today";
constexpr char kContentType[] = "text/html; charset=utf-8";

std::string Image() {
  rzk::test::ImageWriter writer;
  writer.AddBlackHash("news.example", writer.AddSet({{12, 100}}));
  rzk::test::AddKeyword(writer, "jackpot", writer.AddSet({{11, 100}}));
  rzk::test::AddKeyword(writer, "roulette", writer.AddSet({{11, 96}}));
  rzk::test::AddKeyword(writer, "казино", writer.AddSet({{21, 100}}));
  rzk::test::AddKeyword(writer, "breaking news", writer.AddSet({{12, 95}}));
  return writer.Build();
}

// Paragraphs of about 300 bytes, every fourth with keywords, to `size`.
std::string Page(std::size_t size) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>Today</title></head>\n<body>\n";
  for (int i = 0; page.size() < size; ++i) {
    page += "<p class=\"story\">Paragraph " + std::to_string(i) +
            ": the council met on Tuesday to discuss the budget for the coming year, "
            "the roads, the schools and the new library; residents are invited to "
            "comment before the end of the month.";
    if (i % 4 == 0) page += " A jackpot, the roulette, breaking news and казино tonight.";
    page += "</p>\n";
  }
  return page + "</body></html>\n";
}

const std::string& SmallPage() {
  static const std::string page = Page(2 * 1024);
  return page;
}
const std::string& LargePage() {
  static const std::string page = Page(1024 * 1024);
  return page;
}

// The module and its service over a storage folder, for the whole run.
rzk::bench::HostBenchService& Host() {
  static rzk::bench::HostBenchService setup(RZK_MODULE_PATH, RZK_SAMPLE_STORAGE, Image());
  return setup;
}

void RunHost(benchmark::State& state, const std::string& body, std::uint64_t chunk) {
  rzk::host::PageClient client;
  if (client.Open(Host().service()) != oru::kResultOk) std::abort();
  const rzk::host::Page page{kUrl, kContentType, body};
  svc::Verdict verdict;
  std::uint64_t categories = 0;
  for (auto _ : state) {
    if (client.Categorize(page, chunk, &verdict) != oru::kResultOk) std::abort();
    categories += verdict.conclusiveCategories.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
  state.counters["categories/page"] = benchmark::Counter(
      double(categories) / double(state.iterations()), benchmark::Counter::kAvgThreads);
}

void BM_HostSmallPages(benchmark::State& state) { RunHost(state, SmallPage(), 0); }
void BM_HostLargePage(benchmark::State& state) { RunHost(state, LargePage(), kLargeChunk); }

// The engine as the service sets it up, with the same databases.
struct EngineSetup {
  EngineSetup() {
    if (tcx_engine_create(ml::SharedTracer(), &engine) != TCX_OK) std::abort();
    tcx_engine_set_option(engine, TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
    tcx_engine_set_option(engine, TCX_OPTION_RESEARCH_LEVEL, 3);
    tcx_engine_set_option(engine, TCX_OPTION_ASSIGN_THRESHOLD, 95);
    tcx_engine_set_option(engine, TCX_OPTION_ASAP_CATEGORIZATION, 1);
    if (tcx_engine_set_icu_facade(engine, &caseMap, &detector, &converters) != TCX_OK ||
        tcx_engine_start(engine) != TCX_OK) {
      std::abort();
    }
    Load(TCX_DB_LEGACY, Image(), &dbs[0]);
    Load(TCX_DB_SCRIPTS, rzk::bench::ReadFileOrDie(RZK_SAMPLE_STORAGE "/cat0001.dat"), &dbs[1]);
  }
  void Load(int kind, const std::string& image, tcx_db** db) {
    if (tcx_db_create(engine, kind, db) != TCX_OK ||
        tcx_db_load(*db, image.data(), image.size(), true) != TCX_OK) {
      std::abort();
    }
  }

  // The host's text services behind the module's own adapters, as in the
  // service: both sides do the same text work.
  rzk::host::TextServices text{nullptr};
  tn::engines::TcxIcuCaseMapAdapter caseMap{nullptr, &text.caseMap()};
  tn::engines::TcxIcuCharsetDetectorAdapter detector{nullptr, &text.detector()};
  tn::engines::TcxIcuCharsetConverterFactoryAdapter converters{nullptr, &text.factory()};
  tcx_engine* engine = nullptr;
  tcx_db* dbs[2] = {nullptr, nullptr};
};

EngineSetup& Engine() {
  static EngineSetup* setup = new EngineSetup();  // outlives the benchmarks
  return *setup;
}

int CountEvent(void* context, std::uint32_t, tcx_event*) {
  ++*static_cast<std::uint64_t*>(context);
  return 1;
}

void RunEngine(benchmark::State& state, const std::string& body, std::uint64_t chunk) {
  EngineSetup& engine = Engine();
  const std::string header = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + kContentType +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::uint64_t step = chunk == 0 ? body.size() : chunk;
  std::uint64_t events = 0;
  for (auto _ : state) {
    tcx_session* session = nullptr;
    if (tcx_session_open(engine.engine, engine.dbs, 2, &session) != TCX_OK) std::abort();
    tcx_session_set_option(session, TCX_OPTION_RESEARCH_LEVEL, 3);
    tcx_session_set_option(session, TCX_OPTION_ASAP_CATEGORIZATION, 1);
    tcx_session_set_option(session, TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
    if (tcx_session_start(session, &CountEvent, &events) != TCX_OK) std::abort();
    TCX_ERROR result = tcx_session_check_url_with_data(session, kUrl, header.data(),
                                                       static_cast<std::uint32_t>(header.size()));
    for (std::uint64_t at = 0; result == TCX_OK && at < body.size(); at += step) {
      const std::uint64_t length = std::min(step, body.size() - at);
      result =
          tcx_session_append_data(session, body.data() + at, static_cast<std::uint32_t>(length));
    }
    tcx_session_end_of_data(session, nullptr, 0);
    tcx_session_close(session);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
  state.counters["events/page"] = benchmark::Counter(double(events) / double(state.iterations()),
                                                     benchmark::Counter::kAvgThreads);
}

void BM_CSmallPages(benchmark::State& state) { RunEngine(state, SmallPage(), 0); }
void BM_CLargePage(benchmark::State& state) { RunEngine(state, LargePage(), kLargeChunk); }

BENCHMARK(BM_HostSmallPages)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CSmallPages)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_HostLargePage)->Threads(1)->UseRealTime();
BENCHMARK(BM_CLargePage)->Threads(1)->UseRealTime();

}  // namespace
