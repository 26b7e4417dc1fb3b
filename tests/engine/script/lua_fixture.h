// Test helper: one engine Lua state (createLuaState, recording tracer) and
// a few ways to run Lua text in it and read globals back.

#ifndef RZK_TESTS_ENGINE_SCRIPT_LUA_FIXTURE_H_
#define RZK_TESTS_ENGINE_SCRIPT_LUA_FIXTURE_H_

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {

// Owns the Lua state and the tracer it reports to. Copying is disabled because two copies would
// close the same state.
class LuaFixture {
 public:
  // Uses EXPECT because the fatal ASSERT macros cannot be used in a constructor. The stack is then
  // emptied, so tests start at top 0.
  explicit LuaFixture(tarnex::tcx::ScriptDB* db = nullptr) {
    EXPECT_EQ(tarnex::tcx::createLuaState(&state, &tracer.shared, db, false), 0u);
    lua_settop(state, 0);
  }
  // Runs before the members are destroyed, so the tracer still exists while the state closes.
  ~LuaFixture() { tarnex::tcx::closeLuaState(state); }
  LuaFixture(const LuaFixture&) = delete;
  LuaFixture& operator=(const LuaFixture&) = delete;

  // Runs code; "" on success, else the error text.
  std::string Run(const std::string& code) {
    // Restoring this top at the end drops the error value that a failed load or call leaves
    // behind.
    const int top = lua_gettop(state);
    std::string error;
    // Mode "t" accepts source text and refuses precompiled chunks. If loading fails, the call is
    // skipped.
    if (luaL_loadbufferx(state, code.data(), code.size(), "test", "t") != LUA_OK ||
        tarnex::tcx::callLuaProtected(state, 0, 0) != LUA_OK) {
      error = tarnex::tcx::luaErrorText(state);
      // Keeps a failure with an empty message apart from success, which is "".
      if (error.empty()) error = "(empty error)";
    }
    lua_settop(state, top);
    return error;
  }

  void SetString(const char* name, const std::string& value) {
    lua_pushlstring(state, value.data(), value.size());
    lua_setglobal(state, name);
  }

  std::string GetString(const char* name) {
    lua_getglobal(state, name);
    std::size_t size = 0;
    // The text belongs to Lua, so it is copied before the pop. Numbers are converted to strings;
    // nil gives the marker text.
    const char* text = lua_tolstring(state, -1, &size);
    std::string out = text != nullptr ? std::string(text, size) : std::string("<not a string>");
    lua_pop(state, 1);
    return out;
  }

  // A global that is unset or has no integer value reads as 0.
  long long GetInteger(const char* name) {
    lua_getglobal(state, name);
    const long long value = lua_tointeger(state, -1);
    lua_pop(state, 1);
    return value;
  }

  // The strings of the array global name, in order.
  std::vector<std::string> GetStrings(const char* name) {
    std::vector<std::string> out;
    lua_getglobal(state, name);
    // Anything but a table gives an empty list, so an unset global looks the same as an empty
    // array.
    if (lua_istable(state, -1)) {
      const lua_Integer n = luaL_len(state, -1);
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_geti(state, -1, i);
        std::size_t size = 0;
        const char* text = lua_tolstring(state, -1, &size);
        out.emplace_back(text != nullptr ? std::string(text, size) : std::string("<?>"));
        lua_pop(state, 1);
      }
    }
    lua_pop(state, 1);
    return out;
  }

  SharedRecordingTracer tracer;
  lua_State* state = nullptr;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_ENGINE_SCRIPT_LUA_FIXTURE_H_
