// Runs the body of a C function called by Lua so that no C++ exception
// crosses a Lua frame: a std::exception thrown by the body is caught, its
// frames are unwound, and it is raised as a Lua error whose message is the
// exception's text. The exception is kept with the state, so the host code
// whose protected call fails can rethrow it (takeLuaException).
//
// Lua's own errors (C++ throws of the interpreter's private type) pass
// through untouched, as do exceptions not derived from std::exception.
//
//   int lua_fn(lua_State* L) {
//     return luaGuarded(L, [&] { ...; return resultCount; });
//   }

#ifndef RZK_ENGINE_SCRIPT_LUA_GUARD_H_
#define RZK_ENGINE_SCRIPT_LUA_GUARD_H_

#include <exception>
#include <utility>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {

template <class Body>
int luaGuarded(lua_State* state, Body&& body) {
  std::exception_ptr failure;
  const char* text = nullptr;
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    failure = std::current_exception();
    text = e.what();
  }
  return raiseLuaException(state, std::move(failure), text);
}

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_LUA_GUARD_H_
