/*
 * Takes one script from the database to its answer. loadScript has to succeed first, because it
 * sets the entry point's name; pushEntryPoint then fetches the function, the subclass pushes the
 * arguments above it, and callEntryPoint runs it and goes on to processAnswer. A failed protected
 * call first goes through rethrowKeptException, so a kept C++ exception takes precedence over the
 * status code or the error text.
 */
#include "engine/script/script_exec.h"

#include <climits>
#include <exception>
#include <stdexcept>
#include <utility>

#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"

namespace tarnex::tcx {

namespace {

// Protected step: pushes the global named by the std::string behind the
// light userdata argument (its __index may run script code).
int fetchGlobal(lua_State* state) {
  const auto* name = static_cast<const std::string*>(lua_touserdata(state, 1));
  lua_getglobal(state, name->c_str());
  return 1;
}

}  // namespace

const char* exceptionText(const std::exception& e) {
  const char* text = e.what();
  return text != nullptr ? text : "(null)";
}

LuaStackRestore::LuaStackRestore(lua_State* state) : state_(state), top_(lua_gettop(state)) {}

LuaStackRestore::~LuaStackRestore() { lua_settop(state_, top_); }

ScriptExec::ScriptExec(lua_State* state, std::string name, ml::SharedTracer tracer)
    : Traceability(std::move(tracer)), name_(std::move(name)), state_(state) {}

TCX_ERROR ScriptExec::loadScript(ScriptDB* db, const std::string& id) {
  if (loaded_) return TCX_OK;
  // The id is stored even when loading fails; loaded_ then stays false, so the next call tries
  // again with its own id.
  scriptId_ = id;
  if (loadFromScriptDB(db) != TCX_OK) return TCX_FAILED;
  loaded_ = true;
  return TCX_OK;
}

TCX_ERROR ScriptExec::loadFromScriptDB(ScriptDB* db) {
  if (db == nullptr || state_ == nullptr) return TCX_FAILED;
  // findScript takes the length as an int, so a longer id is refused before the cast could change
  // it.
  if (scriptId_.size() > static_cast<std::size_t>(INT_MAX)) return TCX_FAILED;
  ScriptDB::ScriptInfo info;
  if (db->findScript(scriptId_.data(), static_cast<int>(scriptId_.size()), &info) != TCX_OK) {
    return TCX_FAILED;
  }
  // Drops whatever the chunk leaves behind on every way out: any number of results (LUA_MULTRET)
  // or an error message.
  LuaStackRestore restore(state_);
  reserveStack(2);
  // The smaller of the two sizes counts: a length of 100 with 80 stored bytes loads 80.
  const std::size_t size = info.length < info.bytecode.size()
                               ? static_cast<std::size_t>(info.length)
                               : info.bytecode.size();
  // The database keeps stripped dumps of its own making: binary chunks only.
  if (luaL_loadbufferx(state_, info.bytecode.data(), size, scriptId_.c_str(), "b") != LUA_OK) {
    if (tracing()) trace(name_ + " : failed to load script [" + scriptId_ + "]", ml::kTraceError);
    return TCX_FAILED;
  }
  const int status = callLuaProtected(state_, 0, LUA_MULTRET);
  if (status != LUA_OK) {
    rethrowKeptException(status);
    if (tracing()) trace(name_ + " : failed to interpret buffer by script engine", ml::kTraceError);
    return TCX_FAILED;
  }
  if (tracing()) {
    trace(name_ + " : script [" + scriptId_ + "] is loaded and ready to run", ml::kTraceDetail);
  }
  entryPoint_ = info.entryPoint;
  return TCX_OK;
}

void ScriptExec::clear() {
  if (!loaded_) return;
  // This empties the whole stack, including values that the caller had put there, so cleanup
  // starts from an empty one.
  lua_settop(state_, 0);
  cleanup();
  resetAnswer();
}

void ScriptExec::unload() {
  // clear has to run while loaded_ is still true, since it does nothing otherwise.
  clear();
  loaded_ = false;
}

void ScriptExec::reserveStack(int count) {
  if (!lua_checkstack(state_, count)) throw std::runtime_error("Lua stack overflow");
}

void ScriptExec::rethrowKeptException(int status) {
  if (std::exception_ptr kept = takeLuaException(state_, status)) {
    // The error value is popped here because the throw skips the caller's own lua_pop.
    lua_pop(state_, 1);
    std::rethrow_exception(kept);
  }
}

void ScriptExec::pushEntryPoint() {
  reserveStack(3);
  lua_pushcfunction(state_, fetchGlobal);
  // The name goes in as a pointer, so no Lua string has to be allocated outside protected mode.
  // fetchGlobal reads it during the call below, while the member is alive.
  lua_pushlightuserdata(state_, &entryPoint_);
  const int status = callLuaProtected(state_, 1, 1);
  if (status != LUA_OK) {
    rethrowKeptException(status);
    std::string text = luaErrorText(state_);
    lua_pop(state_, 1);
    throw std::runtime_error(text);
  }
}

TCX_ERROR ScriptExec::callEntryPoint(int argCount, int resultCount) {
  const int status = callLuaProtected(state_, argCount, resultCount);
  if (status != LUA_OK) {
    rethrowKeptException(status);
    if (tracing()) {
      trace(name_ + " : could not call analyser script [" + scriptId_ + "] entry point [" +
                entryPoint_ + "] as [" + luaErrorText(state_) + "]",
            ml::kTraceError);
    }
    lua_pop(state_, 1);
    return TCX_FAILED;
  }
  return processAnswer();
}

}  // namespace tarnex::tcx
