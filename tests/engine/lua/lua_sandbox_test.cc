// The sandboxed library set and the bounds on scripts.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "tests/engine/lua/lua_test_state.h"

namespace {

using rzk::test::TestLuaState;

// Checks what scripts can reach and how far they can run, by evaluating Lua source in a
// TestLuaState. The parameterised tests cover removed functions, working libraries and calls that
// must fail, with both the system and the pool allocator. The bounds tests set an instruction
// budget and a memory cap on the state, run a script that exceeds one of them, and then evaluate
// something small in the same state to show that it survived.
class SandboxTest : public ::testing::TestWithParam<bool> {};  // pooled

TEST_P(SandboxTest, RemovedFunctionsAreAbsent) {
  TestLuaState state(GetParam());
  const char* absent[] = {
      "dofile", "loadfile", "io", "package.loadlib", "package.searchpath",
      "os.execute", "os.exit", "os.getenv", "os.remove", "os.rename", "os.setlocale",
      "os.tmpname", "debug.sethook", "debug.getinfo", "debug.getlocal", "debug.setlocal",
      "debug.getupvalue", "debug.setupvalue", "debug.getregistry", "debug.setmetatable",
      "debug.getmetatable", "debug.upvalueid", "debug.debug", "package.loaded.io",
      "package.loaded.os.execute", "package.loaded.debug.sethook",
  };
  for (const char* name : absent) {
    // Eval turns a missing field into "nil", but indexing a missing table gives an "error: ..."
    // text, so these rows also require parents such as os and debug to exist. The package.loaded
    // rows close the second route to the same tables.
    EXPECT_EQ(state.Eval(name), "nil") << name;
  }
  EXPECT_EQ(state.Eval("package.path .. '|' .. package.cpath"), "|");
  // With no searchers, require can return just what is already in package.loaded.
  EXPECT_EQ(state.Eval("#package.searchers"), "0");
}

TEST_P(SandboxTest, KeptLibrariesWork) {
  TestLuaState state(GetParam());
  struct Row {
    const char* expression;
    const char* expected;
  };
  // Two layers of escapes apply: '\\\\d+' reaches Lua as '\\d+' and the regex as \d+. A refused
  // load returns nil and a message, hence the count of 2, and asking for mode 'b' doesn't lift the
  // refusal. In the pcall row, tostring uses the first of two results. A metatable that reads as
  // false is hidden from scripts.
  const Row rows[] = {
      {"type(os.clock()) .. type(os.time()) .. type(os.date('%Y')) .. os.difftime(5, 2)",
       "numbernumberstring3.0"},
      {"debug.traceback('x'):sub(1, 1)", "x"},
      {"coroutine.wrap(function() coroutine.yield(7) end)()", "7"},
      {"table.concat({1, 2, 3}, ',')", "1,2,3"},
      {"string.format('%05.1f', math.pi)", "003.1"},
      {"utf8.char(0x20AC) == '\\226\\130\\172'", "true"},
      {"load('return 6 * 7')()", "42"},
      {"select('#', load(string.dump(function() end)))", "2"},
      {"(select(2, load(string.dump(function() end), 'b', 'b')))",
       "attempt to load a binary chunk (mode is 't')"},
      {"getmetatable(setmetatable({}, {__index = {}})) ~= nil", "true"},
      {"type(require 'rex_pcre')", "table"},
      {"rex_pcre.match('abc123', '\\\\d+')", "123"},
      {"require 'rex_pcre' == rex_pcre", "true"},
      {"require 'tcx_engine' == tcx_engine", "true"},
      {"getmetatable(rex_pcre.new('a'))", "false"},
      {"rex_pcre.new('b+'):match('abbc')", "bb"},
      {"pcall(require, 'socket')", "false"},
      {"type(print) .. type(collectgarbage) .. type(pcall)", "functionfunctionfunction"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(state.Eval(row.expression), row.expected) << row.expression;
  }
}

TEST_P(SandboxTest, ForbiddenCallsFailWithAnError) {
  TestLuaState state(GetParam());
  // The finalizer rows matter because the collector calls __gc at times the script doesn't choose.
  // The last two rows fail since getmetatable yields false there, and indexing a boolean raises an
  // error.
  const char* scripts[] = {
      "os.execute('true')",
      "io.open('/etc/passwd')",
      "package.loadlib('libc.so.6', 'system')",
      "assert(load(string.dump(function() return 1 end)))()",
      "dofile('/etc/passwd')",
      "debug.sethook()",
      "require 'io'",
      "setmetatable({}, {__gc = function() while true do end end})",
      "local x <close> = setmetatable({}, {__close = function() end})",
      "getmetatable(rex_pcre.new('a')).__gc = function() while true do end end",
      "getmetatable(rex_pcre.new('a')).__gc = nil",
  };
  for (const char* script : scripts) {
    const auto result = state.Run(script);
    // LUA_ERRRUN also proves that the script compiled; a syntax error would give LUA_ERRSYNTAX.
    EXPECT_EQ(result.status, LUA_ERRRUN) << script;
    EXPECT_FALSE(result.error.empty()) << script;
  }
  EXPECT_EQ(state.Eval("'alive'"), "alive");
}

INSTANTIATE_TEST_SUITE_P(States, SandboxTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pooled" : "System"; });

// The budget ends a looping script, its own pcall and coroutines
// notwithstanding; the next call of the same state, and the next state, run.
TEST(ScriptBoundsTest, LoopingScriptsAreStopped) {
  // The variants try to outlive the stop: by catching the error and looping again, by running in a
  // coroutine, which has its own lua_State, or by looping inside the message handler.
  const char* loops[] = {
      "while true do end",
      "while true do pcall(function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end) co()",
      "while true do pcall(coroutine.wrap(function() while true do end end)) end",
      "xpcall(function() while true do end end, function() while true do end end)",
      "xpcall(function() error('x') end, function() while true do end end)",
      "while true do xpcall(function() while true do end end, debug.traceback) end",
  };
  for (const char* loop : loops) {
    TestLuaState state;
    tarnex::tcx::setLuaLimits(state.get(), 2'000'000, tarnex::tcx::kLuaMemoryCap);
    const auto result = state.Run(loop);
    // No exact status is asked for, because an error raised inside a message handler can surface
    // as LUA_ERRERR and not LUA_ERRRUN.
    EXPECT_NE(result.status, LUA_OK) << loop;
    EXPECT_EQ(state.Eval("1 + 2"), "3") << loop;
  }
  TestLuaState fresh;
  EXPECT_EQ(fresh.Eval("'answers'"), "answers");
}

TEST(ScriptBoundsTest, BudgetErrorText) {
  TestLuaState state;
  tarnex::tcx::setLuaLimits(state.get(), 100'000, tarnex::tcx::kLuaMemoryCap);
  const auto result = state.Run("while true do end");
  // Searched for as a substring, so a position in front of the message does no harm.
  EXPECT_NE(result.error.find(tarnex::tcx::kLuaBudgetError), std::string::npos) << result.error;
}

// With the real budget: a loop of a few million instructions passes, an
// endless one ends.
TEST(ScriptBoundsTest, DefaultBudgetIsGenerous) {
  TestLuaState state;
  // The expected sum is 3000000 * 3000001 / 2, printed without a decimal point because the loop
  // stays in integers.
  EXPECT_EQ(state.Eval("(function() local n = 0 for i = 1, 3000000 do n = n + i end return n end)()"),
            "4500001500000");
  EXPECT_NE(state.Run("while true do end").status, LUA_OK);
}

TEST(ScriptBoundsTest, HoardingScriptsAreStopped) {
  // Three shapes of growth: many medium strings, one string that doubles, and many tiny tables.
  // After 23 doublings the string alone is 8 MiB, so a single request exceeds the pooled cap.
  const char* hoards[] = {
      "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end",
      "local s = 'x' while true do s = s .. s end",
      "local t = {} while true do t[#t + 1] = {} end",
  };
  for (bool pooled : {false, true}) {
    for (const char* hoard : hoards) {
      TestLuaState state(pooled);
      const std::size_t cap = pooled ? 8u << 20 : 32u << 20;
      // The full instruction budget leaves memory as the limit to hit first, which the LUA_ERRMEM
      // check relies on.
      tarnex::tcx::setLuaLimits(state.get(), tarnex::tcx::kLuaInstructionBudget, cap);
      const auto result = state.Run(hoard);
      EXPECT_EQ(result.status, LUA_ERRMEM) << hoard;
      EXPECT_LE(tarnex::tcx::luaMemoryInUse(state.get()), cap);
      // The failed script's tables and strings are unreachable by now but may still fill the cap;
      // collecting them makes room for the next evaluation.
      lua_gc(state.get(), LUA_GCCOLLECT);
      EXPECT_EQ(state.Eval("#string.rep('y', 1000)"), "1000") << hoard;
    }
  }
}

// The real cap, once: a quarter gigabyte is refused.
TEST(ScriptBoundsTest, DefaultMemoryCap) {
  TestLuaState state;
  // Asks for 314572800 bytes, above the 268435456 of a quarter gigabyte, while the 1 MiB string
  // afterwards has to succeed.
  const auto result = state.Run("local s = string.rep('x', 300 * 1024 * 1024)");
  EXPECT_EQ(result.status, LUA_ERRMEM);
  EXPECT_EQ(state.Eval("#string.rep('x', 1024 * 1024)"), "1048576");
}

}  // namespace
