/*
 * Runs a Lua entry point on a URL alone, before which four arguments are pushed in the script's
 * parameter order. The base class supplies the answer's fields and the cleanup call, while the
 * prefixes here tell this executor's failures apart in the trace.
 */
#include "engine/script/cat_env_analyser_se.h"

#include <exception>
#include <utility>

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {

namespace {

constexpr AnalyserScriptExec::Prefixes kPrefixes = {
    "Catenv call: Exception from script engine: ",
    "Catenv process answer: Exception from script engine: ",
    "Catenv cleanup: Exception from script engine: ",
};

}  // namespace

CATEnvAnalyserSE::CATEnvAnalyserSE(lua_State* state, std::string name, ml::SharedTracer tracer)
    : AnalyserScriptExec(state, std::move(name), std::move(tracer), kPrefixes) {}

TCX_ERROR CATEnvAnalyserSE::call(const std::string& url, void* storages, void* results) {
  if (!loaded()) return TCX_FALSE;
  lua_State* state = luaState();
  LuaStackRestore restore(state);
  try {
    pushEntryPoint();
    reserveStack(4);
    lua_pushboolean(state, 0);
    lua_pushlstring(state, url.data(), url.size());
    pushLuaHandle(state, LuaHandleKind::kStorages, storages);
    pushLuaHandle(state, LuaHandleKind::kResults, results);
    // A new argument needs a push, a larger stack reservation and a larger count here.
    return callEntryPoint(4, 1);
  } catch (const std::exception& e) {
    traceCallFailure(e);
    return TCX_FAILED;
  }
}

}  // namespace tarnex::tcx
