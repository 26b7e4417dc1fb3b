/*
 * Asks a Lua script to classify content from three strings and keeps its reply as text. Anything
 * but a string or number is refused with TCX_FAILED, and C++ exceptions end the same way after a
 * trace.
 */
#include "engine/script/detector_se.h"

#include <exception>

#include <lua.hpp>

namespace tarnex::tcx {

TCX_ERROR DetectorSE::call(const std::string& url, const std::string& content,
                           const std::string& type) {
  if (!loaded()) return TCX_FALSE;
  lua_State* state = luaState();
  LuaStackRestore restore(state);
  try {
    pushEntryPoint();
    reserveStack(3);
    lua_pushlstring(state, url.data(), url.size());
    lua_pushlstring(state, content.data(), content.size());
    lua_pushlstring(state, type.data(), type.size());
    return callEntryPoint(3, 1);
  } catch (const std::exception& e) {
    trace(std::string("Detector call: Exception from script engine: ") + exceptionText(e),
          ml::kTraceError);
    return TCX_FAILED;
  }
}

TCX_ERROR DetectorSE::processAnswer() {
  lua_State* state = luaState();
  try {
    const int type = lua_type(state, -1);
    // The exact type is tested, so nil and booleans fail instead of being read as an empty answer.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
      if (tracing()) trace(name() + " : bad script result type", ml::kTraceError);
      lua_pop(state, 1);
      return TCX_FAILED;
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(state, -1, &size);
    // A number was converted in place, 12 becoming "12". The bytes belong to Lua, so they are
    // copied before the pop lets the collector free them.
    answer_.assign(text, size);
    lua_pop(state, 1);
    return TCX_OK;
  } catch (const std::exception& e) {
    trace(std::string("Detector process answer: Exception from script engine: ") + exceptionText(e),
          ml::kTraceError);
    return TCX_FAILED;
  }
}

}  // namespace tarnex::tcx
