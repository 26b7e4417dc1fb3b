// The script executors: loading, argument types, answer rules, clear and
// unload, bounds and the exceptions kept behind Lua errors.

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/cat_chunk_analyser_se.h"
#include "engine/script/cat_env_analyser_se.h"
#include "engine/script/detector_se.h"
#include "engine/script/lua_state.h"
#include "engine/storage/storage.h"
#include "engine/strategy/cat_data.h"
#include "tests/engine/script/executor_fixture.h"

namespace rzk::test {
namespace {

using tarnex::tcx::CATChunkAnalyserSE;
using tarnex::tcx::CATEnvAnalyserSE;
using tarnex::tcx::CatTable;
using tarnex::tcx::DetectorSE;
using tarnex::tcx::StorageList;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records every call as "clear=<b> n=<count> <type:detail>...".
constexpr char kProbeBody[] = R"lua(
calls = calls or {}
local function describe(v)
  local t = type(v)
  if t == "number" then return math.type(v) .. ":" .. tostring(v) end
  if t == "string" then return "string:" .. #v .. ":" .. v:gsub("%z", "0") end
  if t == "boolean" then return "boolean:" .. tostring(v) end
  return t
end
function probe(...)
  local parts = {"n=" .. select("#", ...)}
  for i = 1, select("#", ...) do parts[#parts + 1] = describe((select(i, ...))) end
  calls[#calls + 1] = table.concat(parts, " ")
  return answer
end
)lua";

// Scripts made here differ only in their id. They share the entry name and the globals calls and
// answer, so a test sets answer before a call and reads calls after it.
std::string Probe(const std::string& id) {
  return RegisteringScript(id, "text/probe", "probe", kProbeBody);
}

// A storage of type 1 whose match throws.
class ThrowingStorage : public tarnex::tcx::TStorage {
 public:
  TCX_ERROR load(const void*, std::size_t, bool) override { return 0; }
  int getType() override { return TCX_DB_LEGACY; }
  // The exception starts in native code that a script reached through match_url, so it has to
  // cross Lua to get back to the executor.
  TCX_ERROR match(const char*, int, int, tarnex::tcx::MatchResultList*) override {
    throw std::runtime_error("storage broke");
  }
};

class ScriptExecTest : public ExecutorFixture {};

// Records what each executor hands to the entry point. The detector passes three strings and no
// clear flag; the analysers put false first. Strings keep their zero bytes, which the probe prints
// as "0", and the native objects arrive as userdata.
TEST_F(ScriptExecTest, ArgumentTypesOfEveryExecutor) {
  LoadScripts({Probe("probe")});
  ASSERT_EQ(lua->Run("answer = 'next'"), "");
  const int top = lua_gettop(L());

  DetectorSE detector(L(), "extendable detector", tracer());
  ASSERT_EQ(detector.loadScript(&db, "probe"), 0u);
  EXPECT_EQ(detector.call(std::string("u\0rl", 4), std::string("\0\0", 2), "http/x-response-get"),
            0u);
  EXPECT_EQ(detector.answer(), "next");

  // The analysers need a table with both fields, where the detector needed a string, so the shared
  // answer is replaced before they run.
  ASSERT_EQ(lua->Run("answer = {offset = 0, is_work_done = false}"), "");
  StorageList storages;
  CatTable results;
  int context = 0;
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "probe"), 0u);
  EXPECT_EQ(env.call(std::string("a\0b", 3), &storages, &results), 0u);

  CATChunkAnalyserSE chunk(L(), "cat analyser", tracer());
  ASSERT_EQ(chunk.loadScript(&db, "probe"), 0u);
  EXPECT_EQ(
      chunk.call(std::string("t\0xt", 4), &storages, &context, &results, 4, true, 4, "http://x/"),
      0u);
  // The largest 32-bit value must arrive as the positive integer 4294967295 and not as -1. Empty
  // strings are still passed as arguments, so the count stays 9.
  EXPECT_EQ(chunk.call("", &storages, &context, &results, 0xFFFFFFFFu, false, 2, ""), 0u);

  EXPECT_THAT(lua->GetStrings("calls"),
              ElementsAre("n=3 string:4:u0rl string:2:00 string:19:http/x-response-get",
                          "n=4 boolean:false string:3:a0b userdata userdata",
                          "n=9 boolean:false string:4:t0xt userdata userdata userdata "
                          "integer:4 boolean:true integer:4 string:9:http://x/",
                          "n=9 boolean:false string:0: userdata userdata userdata "
                          "integer:4294967295 boolean:false integer:2 string:0:"));
  // The executors leave the stack as they found it.
  EXPECT_EQ(lua_gettop(L()), top);
}

// The three native objects all look like userdata to a script, so the module has to check the kind
// of each handle. Passing the storages or the context where results are expected must change
// nothing and raise nothing.
TEST_F(ScriptExecTest, HandlesReachTheModuleAsTheirKind) {
  LoadScripts({RegisteringScript("cats", "t", "entry", R"lua(
    function entry(clear, text, storages, context, results)
      if clear then return end
      tcx_engine.add_cats_data(results, 3, 60, 1, 2)
      tcx_engine.add_cats_data(storages, 4, 60, 1, 2)  -- wrong kind: ignored
      tcx_engine.add_cats_data(context, 5, 60, 1, 2)   -- wrong kind: ignored
      return {offset = 0, is_work_done = false}
    end)lua")});
  StorageList storages;
  CatTable results;
  int context = 0;
  CATChunkAnalyserSE chunk(L(), "cat analyser", tracer());
  ASSERT_EQ(chunk.loadScript(&db, "cats"), 0u);
  ASSERT_EQ(chunk.call("x", &storages, &context, &results, 3, true, 2, "u"), 0u);
  ASSERT_EQ(chunk.call("x", &storages, &context, &results, 3, true, 3, "u"), 0u);
  // Size 4 means indices 0 to 3, so neither of the ignored categories 4 and 5 was written.
  ASSERT_EQ(results.size(), 4u);
  // Two calls add 60 each, giving 120, and 1 each, giving a second weight of 2. The reason stays
  // at 2 and is not summed.
  EXPECT_EQ(results[3].weight, 120u);
  EXPECT_EQ(results[3].secondWeight, 2);
  EXPECT_EQ(results[3].reason, 2);
}

// Walks one detector through failed loads, a good load and a load while already loaded. The order
// matters: a failure must leave it free to take another id, while a success pins the id.
TEST_F(ScriptExecTest, LoadingRules) {
  LoadScripts({Probe("first"), Probe("second"),
               RegisteringScript("raises", "t", "probe", "if failAtLoad then error('broke') end"),
               RegisteringScript("no-entry", "t", "missing", "x = 1")});
  // The script "raises" fails at load only while this global is set.
  ASSERT_EQ(lua->Run("failAtLoad = true"), "");
  DetectorSE detector(L(), "extendable detector", tracer());
  // No database: 3 without a trace; an unknown id: 3.
  EXPECT_EQ(detector.loadScript(nullptr, "first"), 3u);
  EXPECT_THAT(traces().Texts(), IsEmpty());
  EXPECT_EQ(detector.loadScript(&db, "unknown"), 3u);
  EXPECT_FALSE(detector.loaded());
  // A chunk that raises when run.
  EXPECT_EQ(detector.loadScript(&db, "raises"), 3u);
  EXPECT_TRUE(traces().Has("extendable detector : failed to interpret buffer by script engine"));
  EXPECT_FALSE(detector.loaded());
  // The next load takes the id it is given.
  traces().Clear();
  // The failed attempts above left nothing loaded, so this id is taken and its chunk is run.
  EXPECT_EQ(detector.loadScript(&db, "first"), 0u);
  EXPECT_TRUE(traces().Has("extendable detector : script [first] is loaded and ready to run"));
  EXPECT_EQ(detector.scriptId(), "first");
  EXPECT_EQ(detector.entryPoint(), "probe");
  // Loaded: another id changes nothing.
  EXPECT_EQ(detector.loadScript(&db, "second"), 0u);
  EXPECT_EQ(detector.scriptId(), "first");

  // An entry point that is not a function fails at the call.
  traces().Clear();
  DetectorSE missing(L(), "extendable detector", tracer());
  // Loading succeeds although the chunk defines no function called missing; the entry point
  // matters only when it is called.
  ASSERT_EQ(missing.loadScript(&db, "no-entry"), 0u);
  traces().Clear();
  EXPECT_EQ(missing.call("u", "c", "t"), 3u);
  EXPECT_THAT(traces().Texts(),
              ElementsAre("extendable detector : could not call analyser script [no-entry] entry "
                          "point [missing] as [attempt to call a nil value]"));
}

// Calling, clearing or unloading with nothing loaded must be harmless: call() answers 1, the null
// pointers are accepted, and the Lua stack stays as it was.
TEST_F(ScriptExecTest, NothingLoadedOrNoState) {
  LoadScripts({Probe("probe")});
  const int top = lua_gettop(L());
  DetectorSE detector(L(), "d", tracer());
  EXPECT_EQ(detector.call("u", "c", "t"), 1u);
  CATEnvAnalyserSE env(L(), "e", tracer());
  EXPECT_EQ(env.call("u", nullptr, nullptr), 1u);
  CATChunkAnalyserSE chunk(L(), "c", tracer());
  EXPECT_EQ(chunk.call("t", nullptr, nullptr, nullptr, 3, true, 2, "u"), 1u);
  env.clear();
  env.unload();
  EXPECT_EQ(lua_gettop(L()), top);
  // The probe chunk was not run by any executor, so the calls global does not even exist, which
  // GetStrings() reports as an empty list.
  EXPECT_THAT(lua->GetStrings("calls"), IsEmpty());

  // Without a Lua state: load answers 3, call 1.
  CATChunkAnalyserSE stateless(nullptr, "c", tracer());
  EXPECT_EQ(stateless.loadScript(&db, "probe"), 3u);
  EXPECT_EQ(stateless.call("t", nullptr, nullptr, nullptr, 3, true, 2, "u"), 1u);
  stateless.clear();
  stateless.unload();
  // Traces are not cleared in this test, so this covers the calls without a loaded script as well
  // as those without a state.
  EXPECT_THAT(traces().Texts(), IsEmpty());
}

// One row of the detector test. The expression is pasted after "answer = ", and stored is compared
// only when result is 0.
struct DetectorAnswerCase {
  const char* answer;  // Lua expression
  TCX_ERROR result;
  std::string stored;
};

// Strings and numbers are accepted, with numbers turned into text by Lua's own rules. 2^53 is a
// float with the value 9007199254740992, and 14 significant digits make it 9.007199254741e+15. An
// empty string is a valid answer, while nil, booleans and tables give 3 and one trace.
TEST_F(ScriptExecTest, DetectorAnswerRules) {
  LoadScripts({Probe("probe")});
  const DetectorAnswerCase cases[] = {
      {"'text/x-next'", 0, "text/x-next"},
      {"''", 0, ""},
      {"42", 0, "42"},
      {"4.5", 0, "4.5"},
      {"2^53", 0, "9.007199254741e+15"},
      {"'a\\0b'", 0, std::string("a\0b", 3)},
      {"nil", 3, ""},
      {"true", 3, ""},
      {"{}", 3, ""},
  };
  DetectorSE detector(L(), "extendable detector", tracer());
  ASSERT_EQ(detector.loadScript(&db, "probe"), 0u);
  for (const DetectorAnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    traces().Clear();
    detector.clear();
    // The probe returns the current value of this global, so changing it is enough and the script
    // need not be loaded again.
    ASSERT_EQ(lua->Run(std::string("answer = ") + c.answer), "");
    EXPECT_EQ(detector.call("u", "c", "t"), c.result);
    if (c.result == 0) {
      EXPECT_EQ(detector.answer(), c.stored);
    } else {
      EXPECT_THAT(traces().Texts(), ElementsAre("extendable detector : bad script result type"));
    }
  }
}

// One row of the analyser test. Unlike in the detector table, offset and done are compared on
// failure too, because a refused answer can leave a part of itself behind.
struct AnalyserAnswerCase {
  const char* answer;  // Lua expression
  TCX_ERROR result;
  std::uint32_t offset;
  bool done;
  const char* trace;  // "" for none
};

// The offset is read before is_work_done. So {offset = 7} fails on the missing flag but still
// leaves 7 stored, while {is_work_done = true} fails at the offset and its true is not taken over.
TEST_F(ScriptExecTest, AnalyserAnswerRules) {
  LoadScripts({Probe("probe")});
  // Offsets are converted to an integer and cut to 32 bits: "0x10" gives 16, -1 gives 4294967295
  // and 2^32 + 5 gives 5. Numbers with no integer value, such as 2.5 and 1e300, give 0 without an
  // error. The last two rows show that fields are read through metatables, and that an __index
  // that raises is reported as an exception, not as a bad type.
  const AnalyserAnswerCase cases[] = {
      {"{offset = 7, is_work_done = true}", 0, 7, true, ""},
      {"{offset = '12', is_work_done = false}", 0, 12, false, ""},
      {"{offset = 2.5, is_work_done = true}", 0, 0, true, ""},
      {"{offset = 3.0, is_work_done = false}", 0, 3, false, ""},
      {"{offset = '0x10', is_work_done = false}", 0, 16, false, ""},
      {"{offset = -1, is_work_done = false}", 0, 4294967295u, false, ""},
      {"{offset = 2^32 + 5, is_work_done = false}", 0, 5, false, ""},
      {"{offset = 1e300, is_work_done = false}", 0, 0, false, ""},
      {"{offset = 7}", 3, 7, false, "cat analyser : bad return parameter found as not a bool"},
      {"{offset = 8, is_work_done = 1}", 3, 8, false,
       "cat analyser : bad return parameter found as not a bool"},
      {"{is_work_done = true}", 3, 0, false,
       "cat analyser : bad return parameter found as not a number"},
      {"{offset = 'x', is_work_done = true}", 3, 0, false,
       "cat analyser : bad return parameter found as not a number"},
      {"'offset'", 3, 0, false, "cat analyser : bad return parameter found as not a table"},
      {"nil", 3, 0, false, "cat analyser : bad return parameter found as not a table"},
      {"setmetatable({}, {__index = function(t, k) if k == 'offset' then return 9 end "
       "return true end})",
       0, 9, true, ""},
      {"setmetatable({}, {__index = function(t, k) error('no ' .. k, 0) end})", 3, 0, false,
       "Catenv process answer: Exception from script engine: no offset"},
  };
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "probe"), 0u);
  for (const AnalyserAnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    // Clearing also enters the script, so the traces are emptied after it and the row sees just
    // what its own call wrote.
    env.clear();
    traces().Clear();
    ASSERT_EQ(lua->Run(std::string("answer = ") + c.answer), "");
    EXPECT_EQ(env.call("u", nullptr, nullptr), c.result);
    EXPECT_EQ(env.offset(), c.offset);
    EXPECT_EQ(env.isWorkDone(), c.done);
    if (*c.trace != '\0') {
      // Requires exactly one trace, so a refused answer must not be reported twice.
      EXPECT_THAT(traces().Texts(), ElementsAre(c.trace));
    } else {
      EXPECT_THAT(traces().Texts(), IsEmpty());
    }
  }
}

// For cleanup the entry point gets a single argument, true, and none of the text or handles of a
// normal call. A script must therefore test that flag before it uses its other arguments.
TEST_F(ScriptExecTest, ClearCallsTheEntryPointOnceWithTrue) {
  LoadScripts({Probe("probe")});
  ASSERT_EQ(lua->Run("answer = {offset = 4, is_work_done = true}"), "");
  CATChunkAnalyserSE chunk(L(), "cat analyser", tracer());
  ASSERT_EQ(chunk.loadScript(&db, "probe"), 0u);
  ASSERT_EQ(chunk.call("x", nullptr, nullptr, nullptr, 3, false, 2, "u"), 0u);
  // Makes sure the offset is not 0 beforehand, so that the reset checked below can be seen.
  ASSERT_EQ(chunk.offset(), 4u);
  ASSERT_EQ(lua->Run("calls = {}"), "");
  chunk.clear();
  EXPECT_THAT(lua->GetStrings("calls"), ElementsAre("n=1 boolean:true"));
  EXPECT_TRUE(chunk.loaded());
  // The results of the last call are reset, but the script stays loaded and can be called again
  // without another load.
  EXPECT_EQ(chunk.offset(), 0u);
  EXPECT_FALSE(chunk.isWorkDone());
  // The detector's cleanup calls nothing.
  DetectorSE detector(L(), "d", tracer());
  ASSERT_EQ(detector.loadScript(&db, "probe"), 0u);
  ASSERT_EQ(lua->Run("calls = {}"), "");
  detector.clear();
  EXPECT_THAT(lua->GetStrings("calls"), IsEmpty());
}

// Counts chunk runs in loads and cleanup calls in clears. clear() makes clears 1 and the second
// load changes nothing; unload() runs a cleanup of its own, so clears becomes 2. The load after it
// runs the chunk again, making loads 2, and of the last two unloads just the first counts, giving
// 3.
TEST_F(ScriptExecTest, UnloadRunsTheChunkAgainOnTheNextLoad) {
  LoadScripts({RegisteringScript("counted", "t", "entry", R"lua(
    loads = (loads or 0) + 1
    function entry(clear) clears = (clears or 0) + (clear and 1 or 0)
      return {offset = 0, is_work_done = false} end)lua")});
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "counted"), 0u);
  env.clear();
  ASSERT_EQ(env.loadScript(&db, "counted"), 0u);
  EXPECT_EQ(lua->GetInteger("loads"), 1);
  env.unload();
  EXPECT_FALSE(env.loaded());
  // The id outlives the unload, so loaded() and not the id tells whether a script is present.
  EXPECT_EQ(env.scriptId(), "counted");
  EXPECT_EQ(lua->GetInteger("clears"), 2);
  ASSERT_EQ(env.loadScript(&db, "counted"), 0u);
  EXPECT_EQ(lua->GetInteger("loads"), 2);
  // Unloading an executor that is not loaded calls nothing.
  env.unload();
  env.unload();
  EXPECT_EQ(lua->GetInteger("clears"), 3);
}

// A plain Lua error during cleanup ends as a trace, and the script remains loaded. Compare the
// native exception in the next test, which does leave clear().
TEST_F(ScriptExecTest, CleanupFailureIsTracedAndIgnored) {
  LoadScripts({RegisteringScript("picky", "t", "entry", R"lua(
    function entry(clear)
      if clear then error("cannot clear", 0) end
      return {offset = 0, is_work_done = false}
    end)lua")});
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "picky"), 0u);
  // Loading writes a trace of its own, so the list is emptied before the cleanup.
  traces().Clear();
  env.clear();
  EXPECT_THAT(traces().Texts(),
              ElementsAre("cat analyser : could not call analyser script [picky] entry point "
                          "[entry] for clear as [cannot clear]"));
  EXPECT_TRUE(env.loaded());
}

// Follows a C++ exception thrown below a script. It travels through Lua as an error, and the
// executor gets the exception back if the script does not catch that error. What happens next
// depends on the phase: call() turns it into 3 and a trace, clear() traces it and lets it pass.
TEST_F(ScriptExecTest, ModuleExceptionsAreRethrownBehindTheirLuaError) {
  // The cleanup call receives no handles, so the script keeps the storages in a global to reach
  // the throwing match from there. The native list must therefore still exist when clear() runs.
  LoadScripts({RegisteringScript("matcher", "t", "entry", R"lua(
    function entry(clear, url, storages)
      if clear then tcx_engine.match_url(kept, "http://x/", 1) return end
      kept = storages
      if url == "swallow" then
        local ok = pcall(tcx_engine.match_url, storages, url, 1)
        return {offset = ok and 1 or 2, is_work_done = false}
      end
      tcx_engine.match_url(storages, url, 1)
      return {offset = 0, is_work_done = false}
    end)lua")});
  ThrowingStorage broken;
  // The list holds plain pointers, so the storage has to live as long as the list is used.
  StorageList storages = {&broken};
  CatTable results;
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "matcher"), 0u);
  traces().Clear();
  EXPECT_EQ(env.call("http://x/", &storages, &results), 3u);
  EXPECT_THAT(traces().Texts(),
              ElementsAre("Catenv call: Exception from script engine: storage broke"));
  // A script that catches the error itself answers normally.
  traces().Clear();
  // Here pcall sees the failure and returns false, so the script answers 2. The caught exception
  // must not come back later: the call succeeds and leaves no trace.
  EXPECT_EQ(env.call("swallow", &storages, &results), 0u);
  EXPECT_EQ(env.offset(), 2u);
  EXPECT_THAT(traces().Texts(), IsEmpty());
  // In cleanup the exception is traced and passes to the caller.
  EXPECT_THROW(env.clear(), std::runtime_error);
  EXPECT_TRUE(traces().Has("Catenv cleanup: Exception from script engine: storage broke"));
}

// An ordinary Lua error in top-level code makes loadScript() return 3, but a native exception
// leaves the function. Even then the executor must not count as loaded.
TEST_F(ScriptExecTest, ExceptionInTopLevelCodeReachesTheOwner) {
  LoadScripts({RegisteringScript("eager", "t", "entry", R"lua(
    if storagesForLoad then tcx_engine.match_url(storagesForLoad, "http://x/", 1) end
    function entry() return "" end)lua")});
  ThrowingStorage broken;
  StorageList storages = {&broken};
  // Top-level code gets no arguments, so the handle is given to it through a global. That has to
  // be set before loadScript(), which runs the chunk.
  tarnex::tcx::pushLuaHandle(L(), tarnex::tcx::LuaHandleKind::kStorages, &storages);
  lua_setglobal(L(), "storagesForLoad");
  DetectorSE detector(L(), "d", tracer());
  EXPECT_THROW(detector.loadScript(&db, "eager"), std::runtime_error);
  EXPECT_FALSE(detector.loaded());
}

// Looking up the entry point can run script code too, when the global table has a metatable. An
// error there must be caught like one in the call itself.
TEST_F(ScriptExecTest, EntryPointFetchThatRaisesIsAnException) {
  LoadScripts({Probe("probe")});
  CATChunkAnalyserSE chunk(L(), "cat analyser", tracer());
  ASSERT_EQ(chunk.loadScript(&db, "probe"), 0u);
  // Loading came first, since it defines probe. Removing the function afterwards makes the next
  // lookup fall through to __index, which raises; level 0 keeps the position out of the message,
  // so the trace can be compared exactly.
  ASSERT_EQ(lua->Run("probe = nil\nsetmetatable(_G, {__index = function(t, k) "
                     "error('no global ' .. k, 0) end})"),
            "");
  traces().Clear();
  // The failure comes before the entry point is entered, so it is reported as an exception and not
  // with the "could not call analyser script" text.
  EXPECT_EQ(chunk.call("x", nullptr, nullptr, nullptr, 3, false, 2, "u"), 3u);
  EXPECT_THAT(traces().Texts(),
              ElementsAre("Catchunk call: Exception from script engine: no global probe"));
}

// Breaks first the instruction limit and then the memory limit, and after each checks that the
// same executor and state still answer.
TEST_F(ScriptExecTest, LoopingEntryPointIsStoppedAndTheNextCallAnswers) {
  LoadScripts({RegisteringScript("loop", "t", "entry", R"lua(
    function entry(clear, url)
      if url == "loop" then while true do end end
      if url == "hoard" then local t = {} for i = 1, 1e9 do t[i] = ("x"):rep(1000) .. i end end
      return {offset = 1, is_work_done = false}
    end)lua")});
  // A small instruction budget makes the endless loop stop quickly. The memory limit, 32u << 20,
  // is 33554432 bytes.
  tarnex::tcx::setLuaLimits(L(), 1'000'000, 32u << 20);
  CATEnvAnalyserSE env(L(), "cat analyser", tracer());
  ASSERT_EQ(env.loadScript(&db, "loop"), 0u);
  traces().Clear();
  EXPECT_EQ(env.call("loop", nullptr, nullptr), 3u);
  EXPECT_THAT(traces().Texts(), ElementsAre(HasSubstr(tarnex::tcx::kLuaBudgetError)));
  // The budget used up by the loop must not carry over: the next call on the same state has to run
  // to its end.
  EXPECT_EQ(env.call("fine", nullptr, nullptr), 0u);
  EXPECT_EQ(env.offset(), 1u);
  traces().Clear();
  // Puts the normal budget back so that the hoarding script meets the memory limit first. Its
  // strings are over 1000 bytes long, so fewer than 34000 of them are enough.
  tarnex::tcx::setLuaLimits(L(), tarnex::tcx::kLuaInstructionBudget, 32u << 20);
  EXPECT_EQ(env.call("hoard", nullptr, nullptr), 3u);
  EXPECT_THAT(traces().Texts(), ElementsAre(HasSubstr("not enough memory")));
  // The table of the failed call is garbage by now; a full collection frees it, so the next call
  // has room under the same limit.
  lua_gc(L(), LUA_GCCOLLECT);
  EXPECT_EQ(env.call("fine", nullptr, nullptr), 0u);
}

// A single slot left behind per call would add up to 100000 here, so comparing the top once at the
// end is enough to show a leak.
TEST_F(ScriptExecTest, ManyCallsKeepTheStackFlat) {
  LoadScripts({Probe("probe")});
  ASSERT_EQ(lua->Run("answer = {offset = 1, is_work_done = false}\n"
                     "function probe() return answer end"),
            "");
  CATChunkAnalyserSE chunk(L(), "cat analyser", tracer());
  ASSERT_EQ(chunk.loadScript(&db, "probe"), 0u);
  const int top = lua_gettop(L());
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(chunk.call("x", nullptr, nullptr, nullptr, 3, false, 3, "u"), 0u);
  }
  // A number is not a table, so these calls take the failing path, which has to remove the refused
  // answer from the stack as well.
  ASSERT_EQ(lua->Run("answer = 5"), "");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(chunk.call("x", nullptr, nullptr, nullptr, 3, false, 3, "u"), 3u);
  }
  EXPECT_EQ(lua_gettop(L()), top);
}

}  // namespace
}  // namespace rzk::test
