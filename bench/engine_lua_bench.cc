// The Lua host: state creation (sandboxed libraries, rex_pcre and
// tcx_engine; pooled and not) beside a bare luaL_newstate + luaL_openlibs,
// and tcx_engine.match_keyword called from a script beside the bare keyword
// matcher and the storage's own match on the same 1 MB text.
//
// Text: lower-case pseudo-words separated by single spaces, one in 500 a
// keyword of the test image ("casino", "poker..."), so a call builds a
// result table of about 200 hits.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "engine/storage/storage.h"
#include "engine/storage/zev_db.h"
#include "tests/support/engine/fake_text_services.h"
#include "tests/support/engine/legacy_image.h"
#include "url_database/check_factory.h"
#include "url_database/create_check_factory.h"
#include "url_database/keyword_matcher.h"

namespace {

void BM_BareLuaState(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    benchmark::DoNotOptimize(L);
    lua_close(L);
  }
}
BENCHMARK(BM_BareLuaState);

void BM_EngineLuaState(benchmark::State& state) {
  const bool pooled = state.range(0) != 0;
  const ml::SharedTracer tracer;
  for (auto _ : state) {
    lua_State* L = nullptr;
    if (tarnex::tcx::createLuaState(&L, &tracer, nullptr, pooled) != 0) {
      state.SkipWithError("createLuaState failed");
      break;
    }
    benchmark::DoNotOptimize(L);
    tarnex::tcx::closeLuaState(L);
  }
  state.SetLabel(pooled ? "pooled" : "system allocator");
}
BENCHMARK(BM_EngineLuaState)->Arg(0)->Arg(1);

std::string KeywordText(std::size_t bytes) {
  std::mt19937 rng(20261226);
  std::uniform_int_distribution<int> length(2, 10);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> pick(0, 499);
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) {
    if (!text.empty()) text += ' ';
    const int choice = pick(rng);
    if (choice == 0) {
      text += "casino";
    } else if (choice == 1) {
      text += "pokerstars";
    } else {
      for (int n = length(rng); n > 0; --n) text += static_cast<char>(letter(rng));
    }
  }
  text.resize(bytes);
  return text;
}

struct KeywordFixture {
  KeywordFixture()
      : factory(anon::easy::CreateCheckFactory(1, 0)),
        zev(ml::SharedTracer(), &caseMap, tcx_dns_resolver{}, factory),
        text(KeywordText(1 << 20)) {
    const std::string image = rzk::test::LegacyTestImage();
    ok = zev.load(image.data(), image.size(), true) == 0;
    storages.push_back(&zev);
  }

  rzk::test::FakeCaseMap caseMap;
  boost::shared_ptr<um::easy::CheckFactoryI> factory;
  tarnex::tcx::ZevDB zev;
  tarnex::tcx::StorageList storages;
  std::string text;
  bool ok = false;
};

KeywordFixture& Keywords() {
  static KeywordFixture fixture;
  return fixture;
}

// What the storage does per call: a new matcher, one pass.
void BM_BareKeywordMatcher(benchmark::State& state) {
  KeywordFixture& f = Keywords();
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto matcher = f.factory->CreateKeywordMatcher();
    const auto* found = matcher->Match(reinterpret_cast<const std::uint8_t*>(f.text.data()),
                                       static_cast<std::uint32_t>(f.text.size()));
    hits = found->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_BareKeywordMatcher);

// The storage: lower-casing through the case map, matcher, result list.
void BM_StorageMatchKeyword(benchmark::State& state) {
  KeywordFixture& f = Keywords();
  std::size_t hits = 0;
  for (auto _ : state) {
    tarnex::tcx::MatchResultList results;
    f.zev.match(f.text.data(), static_cast<int>(f.text.size()), tarnex::tcx::TCX_MATCH_KEYWORD,
                &results);
    hits = results.size();
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_StorageMatchKeyword);

// From a script: tcx_engine.match_keyword(storages, text, #text) and the
// result table it builds.
void BM_ScriptMatchKeyword(benchmark::State& state) {
  KeywordFixture& f = Keywords();
  if (!f.ok) {
    state.SkipWithError("image did not load");
    return;
  }
  const ml::SharedTracer tracer;
  lua_State* L = nullptr;
  tarnex::tcx::createLuaState(&L, &tracer, nullptr, false);
  lua_pushlstring(L, f.text.data(), f.text.size());
  lua_setglobal(L, "text");
  tarnex::tcx::pushLuaHandle(L, tarnex::tcx::LuaHandleKind::kStorages, &f.storages);
  lua_setglobal(L, "storages");
  luaL_loadstring(L, "local hits = tcx_engine.match_keyword(storages, text, #text) "
                     "return hits and #hits or 0");
  lua_setglobal(L, "run");
  lua_Integer hits = 0;
  for (auto _ : state) {
    lua_getglobal(L, "run");
    if (tarnex::tcx::callLuaProtected(L, 0, 1) != LUA_OK) {
      state.SkipWithError(tarnex::tcx::luaErrorText(L).c_str());
      break;
    }
    hits = lua_tointeger(L, -1);
    lua_settop(L, 0);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
  tarnex::tcx::closeLuaState(L);
}
BENCHMARK(BM_ScriptMatchKeyword);

}  // namespace
