// Executor calls beside the bare Lua calls they wrap: a detector entry point
// (three strings in, a string out) and a chunk analyser entry point (nine
// arguments in, an answer table out), each beside lua_getglobal + the same
// pushes + lua_pcall + reading the result by hand.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/script/cat_chunk_analyser_se.h"
#include "engine/script/detector_se.h"
#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "engine/strategy/cat_data.h"
#include "tests/support/scripts/script_image.h"

namespace {

// Measures what the executor classes add over plain Lua calls. Each benchmark makes its own Setup,
// which packs the Lua body below into an in-memory script image, loads that into a ScriptDB and
// opens a Lua state over it; an executor then loads one script by name. The bare variants load
// through an executor too, so that the same global function exists, and then drive the Lua stack
// themselves. Both entry points do little work, so the timings mostly show argument passing and
// answer reading. The answer table is made when the script body runs and is reused, so chunk
// allocates none per call.
constexpr char kBody[] = R"lua(
local answer = {offset = 0, is_work_done = false}
function detect(url, content, kind) return "text/x-next" end
function chunk(clear, text, storages, context, results, level, asap, phase, url)
  if clear then return end
  answer.offset = #text // 2
  return answer
end
)lua";

// The destructor body runs before the members go, so the state closes while tracer and db, whose
// addresses createLuaState was given, still exist. The benchmarks declare their executor after
// Setup, so it is destroyed before the state closes.
struct Setup {
  Setup() : db(ml::SharedTracer()) {
    rzk::test::ScriptImageWriter writer;
    writer.Script(rzk::test::RegisteringScript("detector", "detector", "detect", kBody));
    writer.Script(rzk::test::RegisteringScript("chunk", "analyser", "chunk", kBody));
    db.load(writer.Image().data(), writer.Image().size(), true);
    tarnex::tcx::createLuaState(&state, &tracer, &db, false);
  }
  ~Setup() { tarnex::tcx::closeLuaState(state); }
  ml::SharedTracer tracer;
  tarnex::tcx::ScriptDB db;
  lua_State* state = nullptr;
  tarnex::tcx::StorageList storages;
  tarnex::tcx::CatTable results;
  int context = 0;
  const std::string url = "http://www.example.com/some/path?query=1";
  const std::string text = std::string(4096, 'x');
};

void BM_DetectorCall(benchmark::State& s) {
  Setup setup;
  tarnex::tcx::DetectorSE detector(setup.state, "extendable detector", setup.tracer);
  detector.loadScript(&setup.db, "detector");
  for (auto _ : s) {
    if (detector.call(setup.url, setup.text, "http/x-response-get") != 0) s.SkipWithError("call");
    benchmark::DoNotOptimize(detector.answer().size());
  }
}
BENCHMARK(BM_DetectorCall);

void BM_BareDetectorCall(benchmark::State& s) {
  Setup setup;
  tarnex::tcx::DetectorSE detector(setup.state, "extendable detector", setup.tracer);
  detector.loadScript(&setup.db, "detector");
  lua_State* L = setup.state;
  std::string answer;
  for (auto _ : s) {
    lua_getglobal(L, "detect");
    lua_pushlstring(L, setup.url.data(), setup.url.size());
    lua_pushlstring(L, setup.text.data(), setup.text.size());
    lua_pushlstring(L, "http/x-response-get", 19);
    if (lua_pcall(L, 3, 1, 0) != LUA_OK) s.SkipWithError("pcall");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    // Copied before the pop: once the string is off the stack Lua may collect it, and the pointer
    // would dangle.
    answer.assign(text, size);
    lua_pop(L, 1);
    benchmark::DoNotOptimize(answer.size());
  }
}
BENCHMARK(BM_BareDetectorCall);

void BM_ChunkAnalyserCall(benchmark::State& s) {
  Setup setup;
  tarnex::tcx::CATChunkAnalyserSE chunk(setup.state, "cat analyser", setup.tracer);
  chunk.loadScript(&setup.db, "chunk");
  for (auto _ : s) {
    if (chunk.call(setup.text, &setup.storages, &setup.context, &setup.results, 3, true, 3,
                   setup.url) != 0) {
      s.SkipWithError("call");
    }
    benchmark::DoNotOptimize(chunk.offset());
  }
}
BENCHMARK(BM_ChunkAnalyserCall);

void BM_BareChunkAnalyserCall(benchmark::State& s) {
  Setup setup;
  tarnex::tcx::CATChunkAnalyserSE chunk(setup.state, "cat analyser", setup.tracer);
  chunk.loadScript(&setup.db, "chunk");
  lua_State* L = setup.state;
  for (auto _ : s) {
    lua_getglobal(L, "chunk");
    // The clear argument is false: with true, chunk returns early without a value and there would
    // be no table to read.
    lua_pushboolean(L, 0);
    lua_pushlstring(L, setup.text.data(), setup.text.size());
    lua_pushlightuserdata(L, &setup.storages);
    lua_pushlightuserdata(L, &setup.context);
    lua_pushlightuserdata(L, &setup.results);
    lua_pushinteger(L, 3);
    lua_pushboolean(L, 1);
    lua_pushinteger(L, 3);
    lua_pushlstring(L, setup.url.data(), setup.url.size());
    if (lua_pcall(L, 9, 1, 0) != LUA_OK) s.SkipWithError("pcall");
    lua_getfield(L, -1, "offset");
    const auto offset = static_cast<std::uint32_t>(lua_tointeger(L, -1));
    // The offset value now sits on top, so the table has moved from -1 to -2.
    lua_getfield(L, -2, "is_work_done");
    const bool done = lua_toboolean(L, -1) != 0;
    // Removes both field values and the table, so the next iteration starts at the same stack
    // height. With 4096 bytes of text, offset is 4096 // 2 = 2048 and done is false.
    lua_pop(L, 3);
    benchmark::DoNotOptimize(offset + done);
  }
}
BENCHMARK(BM_BareChunkAnalyserCall);

}  // namespace
