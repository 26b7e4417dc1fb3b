// The scripts' HTML parser over a 1 MB page, from Lua, beside the bare
// tokenizer fed the same bytes (one at a time, and through the bulk feed
// that the binding uses) with a handler that does nothing: with a
// narrow filter (few calls into Lua) and with every tag and text reported.
// Throughput counts input bytes.

#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "markup_tokenizer/html_parser.h"

namespace {

std::string Page() {
  const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "caf\xC3\xA9", "elit"};
  std::mt19937 random(7);
  std::string page = "<!DOCTYPE html><html><head><title>t</title></head><body>";
  while (page.size() < (1u << 20)) {
    page += "<div class=row><p>";
    for (int i = 0; i < 40; ++i) page += std::string(words[random() % 7]) + ' ';
    page += "<a href='/x'>link</a> <b>bold</b></p></div>\n";
  }
  return page + "</body></html>";
}

class NullHandler : public ap::HtmlParser_ParserImpl::Handler {
 public:
  void on_tag_start(const std::wstring&, const ap::HtmlParser_ParserImpl::Attributes&) override {}
  void on_tag_end(const std::wstring&) override {}
  void on_text(const wchar_t*, unsigned) override {}
  void on_script_text(const wchar_t*, unsigned) override {}
};

void BM_BareTokenizer(benchmark::State& s) {
  const std::string page = Page();
  for (auto _ : s) {
    NullHandler handler;
    ap::HtmlParser parser(&handler, true);
    for (char c : page) parser.feed(static_cast<wchar_t>(static_cast<signed char>(c)));
    parser.flush();
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * page.size()));
}
BENCHMARK(BM_BareTokenizer)->Unit(benchmark::kMillisecond);

// The bulk feed, as the binding feeds the tokenizer.
void BM_BareTokenizerBulk(benchmark::State& s) {
  const std::string page = Page();
  for (auto _ : s) {
    NullHandler handler;
    ap::HtmlParser parser(&handler, true);
    parser.feed(page.data(), page.size());
    parser.flush();
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * page.size()));
}
BENCHMARK(BM_BareTokenizerBulk)->Unit(benchmark::kMillisecond);

void RunScript(benchmark::State& s, const char* script) {
  ml::SharedTracer tracer;
  lua_State* L = nullptr;
  tarnex::tcx::createLuaState(&L, &tracer, nullptr, false);
  const std::string page = Page();
  lua_pushlstring(L, page.data(), page.size());
  lua_setglobal(L, "page");
  luaL_loadstring(L, script);
  const int function = lua_gettop(L);
  for (auto _ : s) {
    lua_pushvalue(L, function);
    if (tarnex::tcx::callLuaProtected(L, 0, 0) != LUA_OK) s.SkipWithError("script failed");
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * page.size()));
  tarnex::tcx::closeLuaState(L);
}

void BM_BindingNarrowFilter(benchmark::State& s) {
  RunScript(s, R"lua(
    local n = 0
    local p = tcx_engine.create_html_parser()
    p:parse(page, {on_text = function(t) n = n + #t end,
                   on_tag_start = function(tag) n = n + 1 end}, {"title", "body"}, true)
  )lua");
}
BENCHMARK(BM_BindingNarrowFilter)->Unit(benchmark::kMillisecond);

void BM_BindingEveryEvent(benchmark::State& s) {
  RunScript(s, R"lua(
    local n = 0
    local p = tcx_engine.create_html_parser()
    p:parse(page, {on_text = function(t) n = n + #t end,
                   on_tag_start = function(tag, attrs) n = n + 1 end,
                   on_tag_end = function(tag) n = n + 1 end}, nil, true)
  )lua");
}
BENCHMARK(BM_BindingEveryEvent)->Unit(benchmark::kMillisecond);

}  // namespace
