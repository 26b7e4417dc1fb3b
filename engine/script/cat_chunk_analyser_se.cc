/*
 * Hands one chunk of text and its surroundings to a Lua entry point as nine arguments. The base
 * class reads the answer and words the failures with the prefixes given here. A C++ exception
 * thrown on the way is traced and becomes TCX_FAILED.
 */
#include "engine/script/cat_chunk_analyser_se.h"

#include <exception>
#include <utility>

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {

namespace {

constexpr AnalyserScriptExec::Prefixes kPrefixes = {
    "Catchunk call: Exception from script engine: ",
    "Catchunk process answer: Exception from script engine: ",
    "Catchunk cleanup: Exception from script engine: ",
};

}  // namespace

CATChunkAnalyserSE::CATChunkAnalyserSE(lua_State* state, std::string name, ml::SharedTracer tracer)
    : AnalyserScriptExec(state, std::move(name), std::move(tracer), kPrefixes) {}

TCX_ERROR CATChunkAnalyserSE::call(const std::string& text, void* storages, void* context,
                                   void* results, std::uint32_t researchLevel, bool asap,
                                   std::uint32_t phase, const std::string& url) {
  if (!loaded()) return TCX_FALSE;
  lua_State* state = luaState();
  // Declared outside the try block, so it still covers the stack while the handler runs.
  LuaStackRestore restore(state);
  try {
    pushEntryPoint();
    reserveStack(9);
    // False marks an analysis call; cleanup passes true instead, as its only argument.
    lua_pushboolean(state, 0);
    // Passing the length keeps zero bytes inside the text.
    lua_pushlstring(state, text.data(), text.size());
    pushLuaHandle(state, LuaHandleKind::kStorages, storages);
    pushLuaHandle(state, LuaHandleKind::kContext, context);
    pushLuaHandle(state, LuaHandleKind::kResults, results);
    lua_pushinteger(state, static_cast<lua_Integer>(researchLevel));
    lua_pushboolean(state, asap ? 1 : 0);
    lua_pushinteger(state, static_cast<lua_Integer>(phase));
    lua_pushlstring(state, url.data(), url.size());
    // The 9 must equal the number of values pushed above, whose order is the script's parameter
    // order.
    return callEntryPoint(9, 1);
  } catch (const std::exception& e) {
    traceCallFailure(e);
    return TCX_FAILED;
  }
}

}  // namespace tarnex::tcx
