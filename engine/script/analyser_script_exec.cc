/*
 * Turns the table a script leaves on top of the Lua stack into an offset and a done flag, and
 * makes the script's cleanup call. Each field is read through a protected call, because a
 * metamethod may raise an error. Bad types are traced and answered with TCX_FAILED, and those
 * paths pop the table just as success does.
 */
#include "engine/script/analyser_script_exec.h"

#include <exception>
#include <stdexcept>

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {

namespace {

// Protected step: table (1), key as a light userdata C string (2) -> 1 value.
int getField(lua_State* state) {
  lua_getfield(state, 1, static_cast<const char*>(lua_touserdata(state, 2)));
  return 1;
}

}  // namespace

void AnalyserScriptExec::traceCallFailure(const std::exception& e) const {
  trace(std::string(prefixes_.call) + exceptionText(e), ml::kTraceError);
}

// Expects the table on top and leaves it there with the field's value above it, so callers pop two
// values to drop both.
void AnalyserScriptExec::pushField(const char* key) {
  lua_State* state = luaState();
  reserveStack(4);
  lua_pushcfunction(state, getField);
  // The function now lies on top, which puts the table at -2; the call consumes this copy, not the
  // original.
  lua_pushvalue(state, -2);
  lua_pushlightuserdata(state, const_cast<char*>(key));
  const int status = callLuaProtected(state, 2, 1);
  if (status != LUA_OK) {
    rethrowKeptException(status);
    // The text is taken before the pop, while the error value is still on the stack.
    std::string text = luaErrorText(state);
    lua_pop(state, 1);
    throw std::runtime_error(text);
  }
}

TCX_ERROR AnalyserScriptExec::processAnswer() {
  lua_State* state = luaState();
  try {
    if (!lua_istable(state, -1)) {
      if (tracing())
        trace(name() + " : bad return parameter found as not a table", ml::kTraceError);
      lua_pop(state, 1);
      return TCX_FAILED;
    }
    pushField("offset");
    if (!lua_isnumber(state, -1)) {
      if (tracing()) {
        trace(name() + " : bad return parameter found as not a number", ml::kTraceError);
      }
      lua_pop(state, 2);
      return TCX_FAILED;
    }
    int exact = 0;
    const lua_Integer offset = lua_tointegerx(state, -1, &exact);
    // A number without an exact integer value gives 0, others keep their low 32 bits: 3.0 gives 3,
    // 3.5 gives 0, -1 gives 4294967295.
    offset_ = exact ? static_cast<std::uint32_t>(offset) : 0;
    // Drops only the value, so that the table is on top again for the next pushField.
    lua_pop(state, 1);
    pushField("is_work_done");
    if (!lua_isboolean(state, -1)) {
      if (tracing()) trace(name() + " : bad return parameter found as not a bool", ml::kTraceError);
      lua_pop(state, 2);
      return TCX_FAILED;
    }
    isWorkDone_ = lua_toboolean(state, -1) != 0;
    lua_pop(state, 2);
    return TCX_OK;
  } catch (const std::exception& e) {
    trace(std::string(prefixes_.processAnswer) + exceptionText(e), ml::kTraceError);
    return TCX_FAILED;
  }
}

void AnalyserScriptExec::cleanup() {
  lua_State* state = luaState();
  // Neither the call's result nor its error value is popped below; that is left to this guard.
  LuaStackRestore restore(state);
  try {
    pushEntryPoint();
    reserveStack(1);
    lua_pushboolean(state, 1);
    const int status = callLuaProtected(state, 1, 1);
    if (status != LUA_OK) {
      rethrowKeptException(status);
      if (tracing()) {
        trace(name() + " : could not call analyser script [" + scriptId() + "] entry point [" +
                  entryPoint() + "] for clear as [" + luaErrorText(state) + "]",
              ml::kTraceError);
      }
    }
  } catch (const std::exception& e) {
    trace(std::string(prefixes_.cleanup) + exceptionText(e), ml::kTraceError);
    throw;
  }
}

}  // namespace tarnex::tcx
