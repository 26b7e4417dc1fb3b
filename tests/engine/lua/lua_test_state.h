// Test helpers: a state made by createLuaState with a recording tracer, and
// running Lua source in it under the instruction budget.

#ifndef RZK_TESTS_ENGINE_LUA_LUA_TEST_STATE_H_
#define RZK_TESTS_ENGINE_LUA_LUA_TEST_STATE_H_

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {

struct RunResult {
  int status = LUA_OK;
  std::string error;  // the error text when status is not LUA_OK
};

class TestLuaState {
 public:
  explicit TestLuaState(bool pooled = false, tarnex::tcx::ScriptDB* scriptDb = nullptr) {
    EXPECT_EQ(tarnex::tcx::createLuaState(&state_, &tracer.shared, scriptDb, pooled), 0u);
  }
  ~TestLuaState() {
    if (state_ != nullptr) tarnex::tcx::closeLuaState(state_);
  }
  TestLuaState(const TestLuaState&) = delete;
  TestLuaState& operator=(const TestLuaState&) = delete;

  lua_State* get() const { return state_; }

  // Compiles and runs code; leaves its results on the stack.
  RunResult Run(const std::string& code) {
    RunResult result;
    result.status = luaL_loadbufferx(state_, code.data(), code.size(), "test", "t");
    if (result.status == LUA_OK) result.status = tarnex::tcx::callLuaProtected(state_, 0, LUA_MULTRET);
    if (result.status != LUA_OK) {
      result.error = tarnex::tcx::luaErrorText(state_);
      lua_pop(state_, 1);
    }
    return result;
  }

  // Runs "return <expression>" and answers its value as text (tostring).
  std::string Eval(const std::string& expression) {
    lua_settop(state_, 0);
    RunResult result = Run("return tostring(" + expression + ")");
    if (result.status != LUA_OK) return "error: " + result.error;
    std::string text = lua_tostring(state_, -1);
    lua_settop(state_, 0);
    return text;
  }

  SharedRecordingTracer tracer;

 private:
  lua_State* state_ = nullptr;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_ENGINE_LUA_LUA_TEST_STATE_H_
