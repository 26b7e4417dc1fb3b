// Content categorization through type-2 sessions of the C interface with the
// Lua test scripts and ICU's text services: throughput on large pages beside
// the markup tokenizer alone and the keyword matcher alone over the same
// bytes (what the pipeline adds shows as the difference), and whole sessions
// per second for small pages.
//
// Large pages are fed as a declared UTF-8 response in 16 KiB chunks, asap
// categorization on. Throughput counts body bytes.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/db_record.h"
#include "engine/storage/match_result.h"
#include "engine/storage/storage.h"
#include "markup_tokenizer/html_parser.h"
#include "tests/support/content/content_harness.h"
#include "tests/support/content/content_pages.h"
#include "tests/support/scripts/script_image.h"

namespace {

rzk::test::ContentHarness& Harness() {
  static rzk::test::ContentHarness harness(rzk::test::TestScriptsImage(RZK_TEST_SCRIPTS_DIR));
  return harness;
}

int CountEvents(void* context, std::uint32_t, tcx_event*) {
  ++*static_cast<std::uint64_t*>(context);
  return 1;
}

std::vector<std::size_t> EveryChunk(std::size_t size, std::size_t chunk) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = chunk; at < size; at += chunk) cuts.push_back(at);
  return cuts;
}

// Whole sessions over `body`, declared as `contentType` and fed in 16 KiB
// chunks; throughput in body bytes, events per session.
void RunLargePage(benchmark::State& state, rzk::test::ContentHarness& harness,
                  const std::string& contentType, const std::string& body) {
  const std::string header = rzk::test::ResponseHeader(contentType, body.size());
  const std::vector<std::size_t> cuts = EveryChunk(body.size(), 16 * 1024);
  std::uint64_t events = 0;
  for (auto _ : state) {
    tcx_session* session = harness.OpenSession(&CountEvents, &events);
    rzk::test::FeedResponse(session, "http://bench.example/", header, body, cuts);
    tcx_session_close(session);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["events/session"] =
      benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}

void BM_ContentSession(benchmark::State& state) {
  rzk::test::ContentHarness& harness = Harness();
  if (!harness.ok()) {
    state.SkipWithError("harness");
    return;
  }
  RunLargePage(state, harness, "text/html; charset=utf-8",
               rzk::test::LargePage(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ContentSession)->Arg(256 << 10)->Arg(900 << 10)->Unit(benchmark::kMillisecond);

// The pipeline's own cost: the same page routed to a chunk script that only
// consumes its text (no parsing, no keywords).
rzk::test::ContentHarness& NullHarness() {
  static rzk::test::ContentHarness harness(
      rzk::test::TestScriptsImage(RZK_TEST_SCRIPTS_DIR) +
      rzk::test::ScriptImageWriter()
          .Script(
              rzk::test::RegisteringScript("text/x-cat-null-analyser", "analyser", "cat_null",
                                             "local answer = {offset = 0, is_work_done = false}\n"
                                             "function cat_null(clear, text)\n"
                                             "  if clear then return end\n"
                                             "  answer.offset = #text\n"
                                             "  return answer\n"
                                             "end\n"))
          .Image());
  return harness;
}

void BM_PipelineOnly(benchmark::State& state) {
  rzk::test::ContentHarness& harness = NullHarness();
  if (!harness.ok()) {
    state.SkipWithError("harness");
    return;
  }
  const std::string body = "@@route:text/x-cat-null-analyser@@" +
                           rzk::test::LargePage(static_cast<std::size_t>(state.range(0)));
  const std::string header = rzk::test::ResponseHeader("text/html; charset=utf-8", body.size());
  const std::vector<std::size_t> cuts = EveryChunk(body.size(), 16 * 1024);
  std::uint64_t events = 0;
  std::uint64_t accepted = 0;
  for (auto _ : state) {
    tcx_session* session = harness.OpenSession(&CountEvents, &events);
    const rzk::test::FeedResults results =
        rzk::test::FeedResponse(session, "http://bench.example/", header, body, cuts);
    for (TCX_ERROR result : results.appends) accepted += result == TCX_OK ? 1 : 0;
    tcx_session_close(session);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["chunks/session"] =
      benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PipelineOnly)->Arg(900 << 10)->Unit(benchmark::kMillisecond);

// The same page in windows-1251, declared by the header: the conversion's
// cost. (Undeclared, this half-English page is below the host detector's
// confidence threshold and would be read as the default UTF-8.)
void BM_ContentSession1251(benchmark::State& state) {
  rzk::test::ContentHarness& harness = Harness();
  const std::string utf8 = rzk::test::LargePage(static_cast<std::size_t>(state.range(0)));
  std::string body;
  {
    // Convert through the engine's own facade, as a host would.
    tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
    harness.converters().createCharsetConverter("utf-8", "windows-1251", &converter);
    tarnex::tcx::IString* out = nullptr;
    converter->convert(utf8.data(), utf8.size(), &out, true);
    body.assign(out->data(), out->size());
    delete out;
    delete converter;
  }
  RunLargePage(state, harness, "text/html; charset=windows-1251", body);
}
BENCHMARK(BM_ContentSession1251)->Arg(900 << 10)->Unit(benchmark::kMillisecond);

class CountingHandler : public ap::HtmlParser_ParserImpl::Handler {
 public:
  void on_tag_start(const std::wstring& name,
                    const ap::HtmlParser_ParserImpl::Attributes& attributes) override {
    sum += name.size() + attributes.size();
  }
  void on_tag_end(const std::wstring& name) override { sum += name.size(); }
  void on_text(const wchar_t* text, unsigned count) override { sum += count; }
  void on_script_text(const wchar_t*, unsigned count) override { sum += count; }
  std::uint64_t sum = 0;
};

// The tokenizer alone, fed as the HTML binding feeds it.
void BM_TokenizerAlone(benchmark::State& state) {
  const std::string body = rzk::test::LargePage(static_cast<std::size_t>(state.range(0)));
  CountingHandler handler;
  for (auto _ : state) {
    ap::HtmlParser parser(&handler, true);
    for (char byte : body) parser.feed(static_cast<wchar_t>(static_cast<signed char>(byte)));
    parser.flush();
  }
  benchmark::DoNotOptimize(handler.sum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_TokenizerAlone)->Arg(900 << 10)->Unit(benchmark::kMillisecond);

// The keyword matcher alone (the URL database's keyword match, lower-casing
// through the host's case map included) over the whole page at once.
void BM_KeywordMatcherAlone(benchmark::State& state) {
  rzk::test::ContentHarness& harness = Harness();
  const std::string body = rzk::test::LargePage(static_cast<std::size_t>(state.range(0)));
  tarnex::tcx::TStorage* urls = harness.urlDb()->storage;
  tarnex::tcx::MatchResultList hits;
  std::size_t found = 0;
  for (auto _ : state) {
    urls->match(body.data(), static_cast<int>(body.size()), tarnex::tcx::TCX_MATCH_KEYWORD, &hits);
    found += hits.size();
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_KeywordMatcherAlone)->Arg(900 << 10)->Unit(benchmark::kMillisecond);

// Whole sessions (open, start, header, body in three chunks, end, close)
// for a small page.
void BM_SmallPageSessions(benchmark::State& state) {
  rzk::test::ContentHarness& harness = Harness();
  const std::string body = rzk::test::RussianPageUtf8();
  const std::string header = rzk::test::ResponseHeader("text/html; charset=utf-8", body.size());
  const std::vector<std::size_t> cuts = {body.size() / 3, 2 * body.size() / 3};
  std::uint64_t events = 0;
  for (auto _ : state) {
    tcx_session* session = harness.OpenSession(&CountEvents, &events);
    rzk::test::FeedResponse(session, "http://bench.example/", header, body, cuts);
    tcx_session_close(session);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SmallPageSessions);

}  // namespace
