#include "engine/script/lua_sandbox.h"

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {
namespace {

// load(chunk [, chunkname [, mode [, env]]]) with mode forced to "t".
int textOnlyLoad(lua_State* state) {
  if (lua_gettop(state) < 3) lua_settop(state, 3);
  lua_pushliteral(state, "t");
  lua_replace(state, 3);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

// setmetatable(t, mt) unless mt carries __gc or __close: finalizers and
// the closing of to-be-closed variables after an error can run with the
// instruction hook off.
int guardedSetmetatable(lua_State* state) {
  if (lua_type(state, 2) == LUA_TTABLE) {
    for (const char* field : {"__gc", "__close"}) {
      lua_pushstring(state, field);
      const bool present = lua_rawget(state, 2) != LUA_TNIL;
      lua_pop(state, 1);
      if (present) return luaL_error(state, "%s metamethods are not allowed", field);
    }
  }
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

// The message handler of a script's xpcall: the script's handler (upvalue),
// unless the budget has run out. An error raised by the instruction hook
// reaches the handler with the hook off, so the script's handler must not
// run then.
int boundedMessageHandler(lua_State* state) {
  if (luaBudgetExhausted(state)) return 1;  // the message as it is
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, 1);
  return 1;
}

// xpcall(f, handler, ...) with the handler wrapped.
int boundedXpcall(lua_State* state) {
  luaL_checkany(state, 2);
  lua_pushvalue(state, 2);
  lua_pushcclosure(state, boundedMessageHandler, 1);
  lua_replace(state, 2);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

void wrapField(lua_State* state, const char* name, lua_CFunction wrapper) {
  lua_getfield(state, -1, name);
  lua_pushcclosure(state, wrapper, 1);
  lua_setfield(state, -2, name);
}

void clearField(lua_State* state, const char* name) {
  lua_pushnil(state);
  lua_setfield(state, -2, name);
}

// Replaces the library table on top of the stack by one holding only the
// named fields, as global name and package.loaded[name].
void keepOnly(lua_State* state, const char* name, const char* const* fields) {
  lua_newtable(state);
  for (; *fields != nullptr; ++fields) {
    lua_getfield(state, -2, *fields);
    lua_setfield(state, -2, *fields);
  }
  lua_getfield(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(state, -2);
  lua_setfield(state, -2, name);
  lua_pop(state, 1);
  lua_setglobal(state, name);
  lua_pop(state, 1);
}

}  // namespace

void openSandboxedLibraries(lua_State* state) {
  luaL_requiref(state, LUA_GNAME, luaopen_base, 1);
  clearField(state, "dofile");
  clearField(state, "loadfile");
  wrapField(state, "load", textOnlyLoad);
  wrapField(state, "setmetatable", guardedSetmetatable);
  wrapField(state, "xpcall", boundedXpcall);
  lua_pop(state, 1);

  luaL_requiref(state, LUA_LOADLIBNAME, luaopen_package, 1);
  lua_pushliteral(state, "");
  lua_setfield(state, -2, "path");
  lua_pushliteral(state, "");
  lua_setfield(state, -2, "cpath");
  lua_newtable(state);
  lua_setfield(state, -2, "searchers");
  clearField(state, "loadlib");
  clearField(state, "searchpath");
  lua_pop(state, 1);

  const struct {
    const char* name;
    lua_CFunction open;
  } complete[] = {
      {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
      {LUA_UTF8LIBNAME, luaopen_utf8},
  };
  for (const auto& library : complete) {
    luaL_requiref(state, library.name, library.open, 1);
    lua_pop(state, 1);
  }

  static const char* const kOsFields[] = {"clock", "time", "date", "difftime", nullptr};
  luaL_requiref(state, LUA_OSLIBNAME, luaopen_os, 0);
  keepOnly(state, LUA_OSLIBNAME, kOsFields);

  static const char* const kDebugFields[] = {"traceback", nullptr};
  luaL_requiref(state, LUA_DBLIBNAME, luaopen_debug, 0);
  keepOnly(state, LUA_DBLIBNAME, kDebugFields);
}

}  // namespace tarnex::tcx
