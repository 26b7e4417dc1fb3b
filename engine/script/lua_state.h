// The engine's Lua states: creation and closing, the pool allocator, the
// panic handler, error texts, the tracer global and the per-state data that
// ties a state to what the engine handed it.
//
// Every state made by createLuaState carries a sandboxed library set (base
// without dofile/loadfile and with load limited to text chunks, coroutine,
// table, string, math, utf8, os with clock/time/date/difftime only, package
// without searchers for files or C libraries, debug with traceback only),
// the modules "rex_pcre" and "tcx_engine", and the engine's globals
// (tcx_engine::LOG, tcx_engine::SCRIPT_DB, version and constants).
//
// Bounds: each state's allocator refuses growth past kLuaMemoryCap bytes of
// live blocks (the interpreter then raises its memory error), and
// callLuaProtected ends a host call after kLuaInstructionBudget virtual
// machine instructions with the Lua error kLuaBudgetError.
//
// Per-state data: the tracer holder, the script database, the pool and the
// pointers handed to scripts live with the state (reachable through the
// state's allocator, so from every coroutine). Scripts see the same values
// as globals, but the module trusts only the per-state copies: a light
// userdata a script hands back is accepted only when the engine handed that
// very pointer, as that kind, to this state.
//
// Ownership: the caller owns the state and closes it with closeLuaState; the
// tracer holder and the script database must outlive it.
//
// Thread safety: a state is used by one thread at a time. Functions here
// keep no global state.
//
// Exceptions: createLuaState may throw std::bad_alloc (and what Lua raises
// while opening libraries, through luaPanic); closeLuaState does not throw.

#ifndef RZK_ENGINE_SCRIPT_LUA_STATE_H_
#define RZK_ENGINE_SCRIPT_LUA_STATE_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/tcx.h"

struct lua_State;

namespace tarnex::tcx {

class ScriptDB;

// Instructions one host call (callLuaProtected at the outermost level) may
// run before it is ended with a Lua error.
inline constexpr std::uint64_t kLuaInstructionBudget = 100'000'000;
// Bytes of live Lua blocks one state may hold.
inline constexpr std::size_t kLuaMemoryCap = std::size_t{256} << 20;
// The error text of a call that ran out of instructions.
inline constexpr char kLuaBudgetError[] = "script instruction budget exhausted";

// Makes a state. 0 with *out set; 3 when no state could be made (*out null);
// 5 for a null out pointer or a null tracer holder. tracer is the address of
// the creator's holder (not copied: it must outlive the state); scriptDb may
// be null. usePool puts blocks below 16 KiB on a pool of 16-byte chunks.
TCX_ERROR createLuaState(lua_State** out, const ml::SharedTracer* tracer, ScriptDB* scriptDb,
                         bool usePool);

// Closes a state made by createLuaState and frees its pool and per-state
// data. 5 for a null state, else 0.
TCX_ERROR closeLuaState(lua_State* state);

// The allocator of pooled states (lua_Alloc); userData is the state's
// LuaAllocator (engine/script/lua_allocator.h), which holds the pool.
void* luaPoolAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize);

// The panic function of every state: throws std::runtime_error with
// luaErrorText of the state.
int luaPanic(lua_State* state);

// The text of the value on top of the stack (strings and numbers), else
// "failed to get error message". Leaves the stack as it was.
std::string luaErrorText(lua_State* state);

// Makes holder the state's tracer and sets the global tcx_engine::LOG to its
// address. A null holder clears the tracer.
void setLuaTracer(lua_State* state, const ml::SharedTracer* holder);

// A shared copy of the state's tracer; empty when it has none.
ml::SharedTracer getLuaTracer(lua_State* state);

// The script database the state was made with, or null.
ScriptDB* getLuaScriptDB(lua_State* state);

// What a light userdata handed to scripts points at.
enum class LuaHandleKind : int {
  kStorages = 1,  // StorageList (std::vector<TStorage*>)
  kResults = 2,   // CatTable (std::vector<CatData>)
  kContext = 3,   // the content strategy's event properties (opaque)
  kScriptDB = 4,  // ScriptDB
  kTracer = 5,    // ml::SharedTracer holder
};

// Records pointer as a value of kind handed to the state and pushes it as a
// light userdata. Throws std::bad_alloc.
void pushLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer);
// Records pointer without pushing it. Throws std::bad_alloc.
void addLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer);
// Forgets a recorded pointer (before its object dies while the state lives).
void forgetLuaHandle(lua_State* state, LuaHandleKind kind, const void* pointer);
// The light userdata at index when the engine handed it to this state as
// kind, else null.
void* toLuaHandle(lua_State* state, int index, LuaHandleKind kind);

// lua_pcall (no message handler) under the instruction budget: the budget is
// restarted when no other callLuaProtected of the state is running, so calls
// nested inside a script's call (parser callbacks) share the outer budget.
// Answers lua_pcall's status.
int callLuaProtected(lua_State* state, int argCount, int resultCount);

// Whether the running outermost callLuaProtected has spent its budget.
bool luaBudgetExhausted(lua_State* state);

// Bytes of live Lua blocks of the state (0 for a state not made here).
std::size_t luaMemoryInUse(lua_State* state);

// Lowers (or raises) the state's bounds: instructions per outermost
// callLuaProtected and bytes of live blocks (tests and fuzzing).
void setLuaLimits(lua_State* state, std::uint64_t instructionBudget, std::size_t memoryCap);

// Keeps exception with the state and raises a Lua error whose message is
// text ("(null)" for null). Never returns. Used by luaGuarded
// (engine/script/lua_guard.h) in every C function scripts can call.
int raiseLuaException(lua_State* state, std::exception_ptr exception, const char* text);

// After a protected call answered status: the C++ exception behind the
// error value on top of the stack, or null when the call succeeded or
// failed for another reason. Forgets the kept exception either way.
//   if (auto e = takeLuaException(L, status)) std::rethrow_exception(e);
std::exception_ptr takeLuaException(lua_State* state, int status);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_LUA_STATE_H_
