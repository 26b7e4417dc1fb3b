// Internal: the engine's data of one Lua state, reachable from every thread
// of the state through its extra space.
//
// Owned by the state's creator (createLuaState makes it, closeLuaState frees
// it after the state is closed). One thread at a time.

#ifndef RZK_ENGINE_SCRIPT_LUA_STATE_DATA_H_
#define RZK_ENGINE_SCRIPT_LUA_STATE_DATA_H_

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/lua_allocator.h"
#include "engine/script/lua_state.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

struct LuaStateData {
  LuaStateData(bool pooled, std::size_t memoryCap) : allocator(pooled, memoryCap) {}

  LuaAllocator allocator;
  const ml::SharedTracer* tracer = nullptr;  // the creator's holder
  ScriptDB* scriptDb = nullptr;
  std::vector<std::pair<LuaHandleKind, const void*>> handles;

  // Instruction budget of the running outermost callLuaProtected.
  std::uint64_t budget = kLuaInstructionBudget;
  std::uint64_t used = 0;
  int callDepth = 0;
  bool exhausted = false;

  // The C++ exception behind the Lua error last raised by a module function.
  std::exception_ptr exception;
  std::string exceptionText;
};

// The data of a state made by createLuaState, else null.
LuaStateData* luaStateData(lua_State* state);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_LUA_STATE_DATA_H_
