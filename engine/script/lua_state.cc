/*
 * Creates and closes Lua states, and keeps each state's host data: allocator, tracer, known
 * handles, instruction budget and last C++ exception. createLuaState ties a LuaStateData to the
 * state, and the other functions find it again through luaStateData. callLuaProtected starts a
 * budget at the outermost call, countHook spends it, and a spent budget ends the call with a Lua
 * error. An exception stored by raiseLuaException is fetched by takeLuaException after the failed
 * call.
 */
#include "engine/script/lua_state.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "engine/script/lua_allocator.h"
#include "engine/script/lua_sandbox.h"
#include "engine/script/lua_state_data.h"
#include "engine/script/script_module.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {
namespace {

// The colons keep these names from being plain Lua identifiers; a script reaches them only by
// string key, as in _G["tcx_engine::LOG"].
constexpr char kLogGlobal[] = "tcx_engine::LOG";
constexpr char kPoolGlobal[] = "tcx_engine::IsUsingPoolAllocator";
constexpr char kScriptDbGlobal[] = "tcx_engine::SCRIPT_DB";

// Instructions between two looks at the budget.
constexpr int kHookInterval = 1000;

// Lua copies the main thread's extra space into each new thread, so coroutines find the same data
// as the state they belong to.
LuaStateData*& extraSpace(lua_State* state) {
  return *static_cast<LuaStateData**>(lua_getextraspace(state));
}

void countHook(lua_State* state, lua_Debug*) {
  LuaStateData* data = luaStateData(state);
  // Outside callLuaProtected nothing is counted, so opening the libraries costs no budget.
  if (data == nullptr || data->callDepth == 0) return;
  if (!data->exhausted) {
    // The hook count is the interval, so the budget is checked in steps of 1000: a budget of 2500
    // runs out at the third look, with 3000 counted.
    data->used += static_cast<std::uint64_t>(lua_gethookcount(state));
    if (data->used < data->budget) return;
    data->exhausted = true;
  }
  // From now on every instruction of this thread fails, so a script's own
  // pcall cannot keep the call alive.
  lua_sethook(state, countHook, LUA_MASKCOUNT, 1);
  luaL_error(state, "%s", kLuaBudgetError);
}

// Hides the metatables of rex_pcre's objects from scripts (getmetatable
// answers false): a __gc replaced there would run with hooks off, out of the
// instruction budget's reach, and one removed would leak the pattern. The
// module's functions carry those metatables as upvalues, so they are found
// without making an object.
void sealRexMetatables(lua_State* state, int rex) {
  rex = lua_absindex(state, rex);
  lua_pushnil(state);
  while (lua_next(state, rex) != 0) {
    if (lua_iscfunction(state, -1)) {
      // lua_getupvalue pushes nothing when it answers null, so the loop ends with the function
      // back on top of the stack.
      for (int i = 1; lua_getupvalue(state, -1, i) != nullptr; ++i) {
        if (lua_istable(state, -1)) {
          lua_pushliteral(state, "__gc");
          const bool finalised = lua_rawget(state, -2) != LUA_TNIL;
          lua_pop(state, 1);
          if (finalised) {
            lua_pushliteral(state, "__metatable");
            lua_pushboolean(state, 0);
            lua_rawset(state, -3);
          }
        }
        lua_pop(state, 1);
      }
    }
    // Removes the value but leaves the key, which lua_next needs for the next step.
    lua_pop(state, 1);
  }
}

// Opens libraries, modules and globals; runs in protected mode. Answers the
// two module tables.
int openState(lua_State* state) {
  LuaStateData* data = luaStateData(state);
  openSandboxedLibraries(state);
  lua_pushlightuserdata(state, const_cast<ml::SharedTracer*>(data->tracer));
  lua_setglobal(state, kLogGlobal);
  if (data->allocator.pool) {
    lua_pushboolean(state, 1);
    lua_setglobal(state, kPoolGlobal);
  }
  luaL_requiref(state, "rex_pcre", luaopen_rex_pcre2, 1);
  sealRexMetatables(state, -1);
  luaL_requiref(state, "tcx_engine", luaopen_tcx_engine, 1);
  if (data->scriptDb != nullptr) {
    lua_pushlightuserdata(state, data->scriptDb);
    lua_setglobal(state, kScriptDbGlobal);
  }
  return 2;
}

// The kind is part of the match: a pointer recorded as a tracer is not found as a script database.
bool hasHandle(const LuaStateData& data, LuaHandleKind kind, const void* pointer) {
  return std::find(data.handles.begin(), data.handles.end(), std::make_pair(kind, pointer)) !=
         data.handles.end();
}

}  // namespace

LuaStateData* luaStateData(lua_State* state) {
  void* userData = nullptr;
  lua_Alloc alloc = lua_getallocf(state, &userData);
  // The allocator function marks the states made here. In other states the extra space may hold
  // something else, so it is not read.
  if (alloc != luaPoolAlloc && alloc != luaSystemAlloc) return nullptr;
  return extraSpace(state);
}

// Failures before the libraries open come back as error codes; a failure inside openState is
// thrown, as std::bad_alloc for a Lua memory error and std::runtime_error with the Lua message
// otherwise. Once the arguments pass the check, *out is null unless the call succeeds.
TCX_ERROR createLuaState(lua_State** out, const ml::SharedTracer* tracer, ScriptDB* scriptDb,
                         bool usePool) {
  if (out == nullptr || tracer == nullptr) return TCX_INVALID_ARG;
  const ml::SharedTracer keep = *tracer;
  *out = nullptr;

  std::unique_ptr<LuaStateData> data;
  try {
    data = std::make_unique<LuaStateData>(usePool, kLuaMemoryCap);
    data->handles.reserve(8);
    data->handles.emplace_back(LuaHandleKind::kTracer, tracer);
    if (scriptDb != nullptr) data->handles.emplace_back(LuaHandleKind::kScriptDB, scriptDb);
  } catch (const std::exception& e) {
    if (usePool) {
      ml::Trace(keep, (std::string("Failed to create memory pool: ") + e.what()).c_str(),
                ml::kTraceError);
    }
    return TCX_FAILED;
  }
  data->tracer = tracer;
  data->scriptDb = scriptDb;

  lua_State* state =
      lua_newstate(usePool ? luaPoolAlloc : luaSystemAlloc, &data->allocator);
  if (state == nullptr) return TCX_FAILED;
  // Has to precede openState and the hook, since both reach the data through the extra space.
  extraSpace(state) = data.get();
  lua_atpanic(state, luaPanic);
  lua_sethook(state, countHook, LUA_MASKCOUNT, kHookInterval);

  lua_pushcfunction(state, openState);
  // The two module tables stay on the new state's stack for the caller.
  const int status = lua_pcall(state, 0, 2, 0);
  if (status != LUA_OK) {
    // The text is copied first because closing the state frees the Lua string. The data is still
    // owned by the unique_ptr and so outlives lua_close.
    std::string text = luaErrorText(state);
    lua_close(state);
    if (status == LUA_ERRMEM) throw std::bad_alloc();
    throw std::runtime_error(text);
  }
  // From here the state carries the data, until closeLuaState takes ownership back.
  data.release();
  *out = state;
  return TCX_OK;
}

TCX_ERROR closeLuaState(lua_State* state) {
  if (state == nullptr) return TCX_INVALID_ARG;
  // Fetched before lua_close, which frees the extra space holding the pointer. The data must live
  // through the close, as the allocator inside it is still called and finalisers may look it up.
  std::unique_ptr<LuaStateData> data(luaStateData(state));
  if (data != nullptr) data->allocator.closing = true;
  lua_close(state);
  return TCX_OK;  // data, and with it the pool, goes after the state
}

// Lua aborts the process if a panic function returns, so this one leaves by throwing.
int luaPanic(lua_State* state) { throw std::runtime_error(luaErrorText(state)); }

std::string luaErrorText(lua_State* state) {
  const int type = lua_type(state, -1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return "failed to get error message";
  std::size_t size = 0;
  lua_pushvalue(state, -1);  // a number is converted on the copy
  const char* text = lua_tolstring(state, -1, &size);
  std::string result(text, size);
  lua_pop(state, 1);
  return result;
}

// Keeps the address of the holder, not a copy of the tracer; getLuaTracer reads through it at each
// call, so the holder must stay alive while it is set. Earlier holders remain known handles until
// forgetLuaHandle removes them.
void setLuaTracer(lua_State* state, const ml::SharedTracer* holder) {
  LuaStateData* data = luaStateData(state);
  if (data != nullptr) {
    data->tracer = holder;
    if (holder != nullptr && !hasHandle(*data, LuaHandleKind::kTracer, holder)) {
      data->handles.emplace_back(LuaHandleKind::kTracer, holder);
    }
  }
  lua_pushlightuserdata(state, const_cast<ml::SharedTracer*>(holder));
  lua_setglobal(state, kLogGlobal);
}

ml::SharedTracer getLuaTracer(lua_State* state) {
  const LuaStateData* data = luaStateData(state);
  if (data == nullptr || data->tracer == nullptr) return {};
  return *data->tracer;
}

ScriptDB* getLuaScriptDB(lua_State* state) {
  const LuaStateData* data = luaStateData(state);
  return data == nullptr ? nullptr : data->scriptDb;
}

// A pair is recorded once however often it is added, so a single forgetLuaHandle removes it.
void addLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer) {
  LuaStateData* data = luaStateData(state);
  if (data == nullptr || pointer == nullptr || hasHandle(*data, kind, pointer)) return;
  data->handles.emplace_back(kind, pointer);
}

void pushLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer) {
  addLuaHandle(state, kind, pointer);
  lua_pushlightuserdata(state, const_cast<void*>(pointer));
}

void forgetLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer) {
  LuaStateData* data = luaStateData(state);
  if (data == nullptr) return;
  auto& handles = data->handles;
  handles.erase(std::remove(handles.begin(), handles.end(), std::make_pair(kind, pointer)),
                handles.end());
}

// A light userdata is a bare address without a type, so it is accepted only if that address was
// recorded under the same kind. Null comes back for anything else.
void* toLuaHandle(lua_State* state, int index, LuaHandleKind kind) {
  if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return nullptr;
  void* pointer = lua_touserdata(state, index);
  const LuaStateData* data = luaStateData(state);
  if (pointer == nullptr || data == nullptr || !hasHandle(*data, kind, pointer)) return nullptr;
  return pointer;
}

int callLuaProtected(lua_State* state, int argCount, int resultCount) {
  LuaStateData* data = luaStateData(state);
  if (data == nullptr) return lua_pcall(state, argCount, resultCount, 0);
  // Only the outermost call resets the budget and the kept exception; nested calls spend from the
  // same budget.
  if (data->callDepth == 0) {
    data->used = 0;
    data->exhausted = false;
    data->exception = nullptr;
    data->exceptionText.clear();
    lua_sethook(state, countHook, LUA_MASKCOUNT, kHookInterval);
  }
  ++data->callDepth;
  const int status = lua_pcall(state, argCount, resultCount, 0);
  // countHook has set the interval to 1 to make every further instruction fail; the normal
  // interval returns once the outermost call is over.
  if (--data->callDepth == 0 && data->exhausted) {
    lua_sethook(state, countHook, LUA_MASKCOUNT, kHookInterval);
  }
  return status;
}

bool luaBudgetExhausted(lua_State* state) {
  const LuaStateData* data = luaStateData(state);
  return data != nullptr && data->callDepth > 0 && data->exhausted;
}

std::size_t luaMemoryInUse(lua_State* state) {
  const LuaStateData* data = luaStateData(state);
  return data == nullptr ? 0 : data->allocator.inUse;
}

// Takes effect at once, even during a running call, whose instructions so far still count. A cap
// below the bytes in use frees nothing but refuses further growth.
void setLuaLimits(lua_State* state, std::uint64_t instructionBudget, std::size_t memoryCap) {
  LuaStateData* data = luaStateData(state);
  if (data == nullptr) return;
  data->budget = instructionBudget;
  data->allocator.cap = memoryCap;
}

int raiseLuaException(lua_State* state, std::exception_ptr exception, const char* text) {
  if (text == nullptr) text = "(null)";
  LuaStateData* data = luaStateData(state);
  if (data != nullptr) {
    data->exception = std::move(exception);
    try {
      // The text is kept beside the exception so that takeLuaException can tell whether the final
      // error is still this one. If it can't be copied, the exception is dropped too.
      data->exceptionText = text;
    } catch (const std::exception&) {
      data->exception = nullptr;
    }
  }
  lua_pushstring(state, text);
  return lua_error(state);
}

std::exception_ptr takeLuaException(lua_State* state, int status) {
  LuaStateData* data = luaStateData(state);
  if (data == nullptr) return nullptr;
  // The slot is emptied whatever the status, so an exception the script has handled can't surface
  // after a later call.
  std::exception_ptr exception = std::move(data->exception);
  data->exception = nullptr;
  if (status == LUA_OK || exception == nullptr || lua_type(state, -1) != LUA_TSTRING) {
    return nullptr;
  }
  std::size_t size = 0;
  const char* text = lua_tolstring(state, -1, &size);
  // A script may catch the first error and raise another. With "bad input" kept and "other" on the
  // stack the texts differ, and the caller gets null instead of an unrelated exception.
  if (data->exceptionText.compare(0, std::string::npos, text, size) != 0) return nullptr;
  return exception;
}

}  // namespace tarnex::tcx
