// The library set of the engine's Lua states: the standard libraries in
// their safe form, for scripts that arrive in databases.
//
//   base       without dofile and loadfile; load takes text chunks only;
//              setmetatable refuses metatables with __gc or __close, and
//              xpcall skips the script's message handler once the
//              instruction budget is spent (code Lua runs with debug hooks
//              off would escape the budget)
//   package    no search paths, no searchers, no loadlib or searchpath:
//              require finds only modules already loaded
//   coroutine, table, string, math, utf8   complete
//   os         clock, time, date, difftime
//   debug      traceback
//   io         absent
//
// Thread safety: one state, one thread. Raises Lua errors (memory); call it
// in protected mode.

#ifndef RZK_ENGINE_SCRIPT_LUA_SANDBOX_H_
#define RZK_ENGINE_SCRIPT_LUA_SANDBOX_H_

struct lua_State;

namespace tarnex::tcx {

// Opens the set into state, globals and package.loaded alike.
void openSandboxedLibraries(lua_State* state);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_LUA_SANDBOX_H_
