// Lua states: creation and closing, the engine's globals, error texts, the
// panic handler, the tracer, handles and exceptions kept across Lua frames.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/lua_guard.h"
#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "tests/engine/lua/lua_test_state.h"
#include "tests/support/engine/recording_tracer2.h"

namespace {

using rzk::test::SharedRecordingTracer;
using rzk::test::TestLuaState;
using tarnex::tcx::closeLuaState;
using tarnex::tcx::createLuaState;
using tarnex::tcx::LuaHandleKind;

// Covers the life of a Lua state and the data the host attaches to it: its globals, tracer,
// handles and a pending C++ exception. Most tests use a TestLuaState and mix Lua source with
// direct stack calls. Because a new state starts with two tables on its stack, tests that count or
// index slots clear it first. The final test creates, runs and closes pooled states on several
// threads, collecting failures in one atomic counter.
TEST(LuaStateTest, CreateAnswers) {
  SharedRecordingTracer tracer;
  lua_State* state = reinterpret_cast<lua_State*>(1);
  // The answer is 5 for a missing output pointer, a missing tracer or a null state, and 0 for
  // success. The script database is optional, as the null in the successful call below shows.
  EXPECT_EQ(createLuaState(nullptr, &tracer.shared, nullptr, false), 5u);
  EXPECT_EQ(createLuaState(&state, nullptr, nullptr, false), 5u);
  EXPECT_EQ(closeLuaState(nullptr), 5u);
  for (bool pooled : {false, true}) {
    // Reset so that the non-null check proves createLuaState stored a state here.
    state = nullptr;
    ASSERT_EQ(createLuaState(&state, &tracer.shared, nullptr, pooled), 0u);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(lua_gettop(state), 2);  // the two module tables
    EXPECT_EQ(closeLuaState(state), 0u);
  }
}

TEST(LuaStateTest, Globals) {
  // Declared before the states so that it is destroyed after them; the pooled state holds its bare
  // address in a global.
  tarnex::tcx::ScriptDB scriptDb{ml::SharedTracer()};
  TestLuaState plain;
  TestLuaState pooled(true, &scriptDb);
  struct Row {
    const char* expression;
    const char* plain;
    const char* pooled;
  };
  // The names contain "::", so they have to be looked up through _G with a string key. Without the
  // pool or a script database the matching global is absent, which reads as nil and not as false.
  const Row rows[] = {
      {"_G['tcx_engine::PT_CATEGORY']", "1", "1"},
      {"_G['tcx_engine::TCX_RESEARCH_CONTENT_1']", "2", "2"},
      {"_G['tcx_engine::TCX_RESEARCH_CONTENT_2']", "3", "3"},
      {"_G['tcx_engine::TCX_RESEARCH_CONTENT_3']", "4", "4"},
      {"_G['tcx_engine::CHUNK_LAST']", "4", "4"},
      {"_G['tcx_engine::TCX_REASON_BASES']", "1", "1"},
      {"_G['tcx_engine::TCX_REASON_HEURISTIC']", "2", "2"},
      {"_G['tcx_engine::TCX_REASON_HEURISTIC_UNCERTAIN']", "4", "4"},
      {"_G['tcx_engine::IsUsingPoolAllocator']", "nil", "true"},
      {"type(_G['tcx_engine::LOG'])", "userdata", "userdata"},
      {"type(_G['tcx_engine::SCRIPT_DB'])", "nil", "userdata"},
      {"type(tcx_engine)", "table", "table"},
      {"type(rex_pcre)", "table", "table"},
      {"tcx_engine == require 'tcx_engine'", "true", "true"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression);
    EXPECT_EQ(plain.Eval(row.expression), row.plain);
    EXPECT_EQ(pooled.Eval(row.expression), row.pooled);
  }
  lua_getglobal(pooled.get(), "tcx_engine::LOG");
  // The global holds the address of the host's own shared tracer, not of a copy.
  EXPECT_EQ(lua_touserdata(pooled.get(), -1), &pooled.tracer.shared);
  lua_getglobal(pooled.get(), "tcx_engine::SCRIPT_DB");
  EXPECT_EQ(lua_touserdata(pooled.get(), -1), &scriptDb);
  lua_settop(pooled.get(), 0);
}

TEST(LuaStateTest, ModuleHasItsNineteenFunctions) {
  TestLuaState state;
  const char* names[] = {"log", "set_data", "set_url_data", "set_json_data", "set_djson_data",
                         "match_url", "match_urlmask", "match_keyword", "add_cats_data",
                         "set_cats_data", "get_cats_index_weight",
                         "check_cats_weight_threshold", "set_subst_info", "require",
                         "clear_punctuation", "remove_stop_words", "count_words",
                         "create_html_parser", "decode_html_entities"};
  for (const char* name : names) {
    EXPECT_EQ(state.Eval(std::string("type(tcx_engine.") + name + ")"), "function") << name;
  }
  // The loop above would miss an extra function; counting the table's entries catches one.
  EXPECT_EQ(state.Eval("(function() local n = 0 for _ in pairs(tcx_engine) do n = n + 1 end "
                       "return n end)()"),
            "19");
}

TEST(LuaStateTest, ErrorText) {
  TestLuaState state;
  lua_State* L = state.get();
  // Drops the two module tables, so the final count of 4 covers just the values pushed here and
  // shows that luaErrorText pops nothing.
  lua_settop(L, 0);
  lua_pushstring(L, "oops");
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "oops");
  lua_pushinteger(L, 42);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "42");
  // lua_tolstring rewrites a number on the stack as a string, so the text has to be taken from a
  // copy or by another route.
  EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER);  // not converted in place
  lua_newtable(L);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "failed to get error message");
  lua_pushnil(L);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "failed to get error message");
  EXPECT_EQ(lua_gettop(L), 4);
  lua_settop(L, 0);
}

TEST(LuaStateTest, PanicThrowsTheErrorText) {
  for (bool pooled : {false, true}) {
    TestLuaState state(pooled);
    lua_pushstring(state.get(), "raised outside a protected call");
    try {
      // With no protected call active, Lua invokes the panic handler and aborts the process if it
      // returns. Throwing is what lets control get back to this test.
      lua_error(state.get());
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "raised outside a protected call");
    }
    EXPECT_EQ(state.Eval("1 + 1"), "2");  // the state still works
  }
}

TEST(LuaStateTest, TracerIsThePerStateHolder) {
  TestLuaState state;
  EXPECT_EQ(tarnex::tcx::getLuaTracer(state.get()), state.tracer.shared);
  // A script cannot point the engine at another tracer.
  ASSERT_EQ(state.Run("_G['tcx_engine::LOG'] = _G['tcx_engine::SCRIPT_DB']; "
                      "tcx_engine.log('still', ' here')")
                .status,
            LUA_OK);
  // This state has no script database, so the assignment set the LOG global to nil. The message
  // still arrives, so the engine doesn't look up its tracer through that global.
  EXPECT_TRUE(state.tracer->Has("[LUA LOG]: still here"));
  SharedRecordingTracer other;
  tarnex::tcx::setLuaTracer(state.get(), &other.shared);
  EXPECT_EQ(tarnex::tcx::getLuaTracer(state.get()), other.shared);
  tarnex::tcx::setLuaTracer(state.get(), nullptr);
  // A null pointer empties the holder, and logging must then do nothing and still return LUA_OK.
  // The other tracer stays at 0 calls because it was detached before anything was logged.
  EXPECT_FALSE(tarnex::tcx::getLuaTracer(state.get()));
  EXPECT_EQ(state.Run("tcx_engine.log('nobody listens')").status, LUA_OK);
  EXPECT_EQ(other->Calls(), 0u);
}

TEST(LuaStateTest, HandlesAreCheckedByKind) {
  TestLuaState state;
  lua_State* L = state.get();
  // Just the addresses matter; the values are never read.
  int a = 0, b = 0;
  lua_settop(L, 0);
  // Slot 1 becomes a storages handle, slot 2 a bare pointer, slot 3 a results handle and slot 4 an
  // integer. Slots 2 and 3 carry the same address, yet only the handle may be accepted.
  tarnex::tcx::pushLuaHandle(L, LuaHandleKind::kStorages, &a);
  lua_pushlightuserdata(L, &b);
  tarnex::tcx::pushLuaHandle(L, LuaHandleKind::kResults, &b);
  lua_pushinteger(L, 1);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 1, LuaHandleKind::kStorages), &a);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 1, LuaHandleKind::kResults), nullptr);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 2, LuaHandleKind::kStorages), nullptr);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 3, LuaHandleKind::kResults), &b);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 4, LuaHandleKind::kResults), nullptr);
  // The value is still in slot 1 but no longer resolves, so a script that kept a handle can't
  // reach the object once the host has forgotten it.
  tarnex::tcx::forgetLuaHandle(L, LuaHandleKind::kStorages, &a);
  EXPECT_EQ(tarnex::tcx::toLuaHandle(L, 1, LuaHandleKind::kStorages), nullptr);
  lua_settop(L, 0);
}

int ThrowingFunction(lua_State* L) {
  // luaGuarded catches the exception and raises a Lua error with its what() text, keeping the
  // exception itself for takeLuaException.
  return tarnex::tcx::luaGuarded(L, []() -> int { throw std::out_of_range("index 7"); });
}

TEST(LuaStateTest, ExceptionsBecomeLuaErrorsAndAreRethrownByTheHost) {
  TestLuaState state;
  lua_State* L = state.get();
  lua_register(L, "throwing", ThrowingFunction);

  lua_settop(L, 0);
  ASSERT_EQ(luaL_loadstring(L, "throwing()"), LUA_OK);
  int status = tarnex::tcx::callLuaProtected(L, 0, 0);
  ASSERT_NE(status, LUA_OK);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "index 7");
  std::exception_ptr kept = tarnex::tcx::takeLuaException(L, status);
  ASSERT_TRUE(kept);
  // Rethrowing gives the original type back, which the error text alone couldn't.
  EXPECT_THROW(std::rethrow_exception(kept), std::out_of_range);
  lua_settop(L, 0);

  // Caught by the script, then another error: nothing to rethrow.
  ASSERT_EQ(luaL_loadstring(L, "assert(not pcall(throwing)); error('own', 0)"), LUA_OK);
  status = tarnex::tcx::callLuaProtected(L, 0, 0);
  ASSERT_NE(status, LUA_OK);
  EXPECT_EQ(tarnex::tcx::luaErrorText(L), "own");
  EXPECT_FALSE(tarnex::tcx::takeLuaException(L, status));
  lua_settop(L, 0);
}

// Pooled states on several threads, each churning blocks of every size
// class through growth and shrinking; closing frees everything (the
// sanitizer build checks for leaks).
TEST(LuaStateStressTest, PooledStatesOnThreads) {
  constexpr int kThreads = 8;
  // Three states a thread keep the unoptimised sanitizer build within about
  // a minute: its pool scans are slow there, not in the optimised builds.
  constexpr int kStatesPerThread = 3;
  // The strings run from 37 to 14800 bytes, below the 16384 at which the pool hands over to the
  // system, and dropping every third predecessor leaves gaps to reuse. The array of 5000 entries
  // outgrows that limit, so its storage moves from the pool to the system.
  const std::string churn = R"(
    local t = {}
    for i = 1, 400 do
      t[i] = string.rep("x", (i * 37) % 20000)
      if i % 3 == 0 then t[i - 1] = nil end
    end
    local grow = {}
    for i = 1, 5000 do grow[#grow + 1] = i end
    for i = 1, 5000 do grow[i] = nil end
    collectgarbage()
    return #t
  )";
  // Counted here and checked once after the joins, since a fatal assertion inside a thread would
  // leave just the lambda.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Captures churn and failures by reference, which holds because the threads are joined before
    // either goes out of scope.
    threads.emplace_back([&] {
      for (int i = 0; i < kStatesPerThread; ++i) {
        SharedRecordingTracer tracer;
        lua_State* L = nullptr;
        if (createLuaState(&L, &tracer.shared, nullptr, true) != 0) {
          ++failures;
          // There is no state to close after a failed creation.
          continue;
        }
        // The order counts: the chunk must load before it can be called, and memory is read while
        // the state is still open. A zero reading would mean that the allocator's accounting had
        // lost track.
        if (luaL_loadstring(L, churn.c_str()) != LUA_OK ||
            tarnex::tcx::callLuaProtected(L, 0, 1) != LUA_OK ||
            tarnex::tcx::luaMemoryInUse(L) == 0) {
          ++failures;
        }
        // Also reached after a failed script, so the state is released either way, and before its
        // tracer goes out of scope.
        closeLuaState(L);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
