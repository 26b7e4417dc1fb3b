// Script executors: bind one script of the script database to the session's
// Lua state and call its entry point with a fixed argument list.
//
// ScriptExec is the common base: loading (the stored bytecode is loaded as
// a binary chunk under the script id and run once, so that it defines its
// globals), calling (the entry point's global is fetched, the subclass's
// arguments pushed, the call made under the state's instruction budget and
// the single result handed to processAnswer), clear and unload. Every host
// step that may run script code (fetching the entry point, reading the
// answer) runs in protected mode. The executors leave the Lua stack as they
// found it.
//
// A C++ exception that a module function turned into a Lua error (kept with
// the state, lua_guard.h) is rethrown after the protected call fails, so it
// reaches the subclass's handlers, or the owner while loading, as if it had
// passed through the script.
//
// Results: TCX_OK; TCX_FALSE from call when nothing is loaded; TCX_FAILED
// for every load, call or answer failure, and from loadScript when there is
// no Lua state or no script database.
//
// Ownership: a member of its owner; borrows the Lua state (the destructor
// does not touch it) and shares the tracer.
// Thread safety: the thread that uses the Lua state; no locks.
// Exceptions: loadScript, clear and unload catch nothing; the subclasses'
// call catches std::exception (traced, TCX_FAILED).

#ifndef RZK_ENGINE_SCRIPT_SCRIPT_EXEC_H_
#define RZK_ENGINE_SCRIPT_SCRIPT_EXEC_H_

#include <string>

#include "engine/tcx.h"
#include "engine/trace/traceability.h"

struct lua_State;

namespace tarnex::tcx {

class ScriptDB;

class ScriptExec : public ml::Traceability {
 public:
  ScriptExec(lua_State* state, std::string name, ml::SharedTracer tracer);
  ScriptExec(const ScriptExec&) = delete;
  ScriptExec& operator=(const ScriptExec&) = delete;

  // When loaded already: 0, keeping the loaded script (id ignored).
  // Otherwise stores id and loads it from db: 0, or 3.
  TCX_ERROR loadScript(ScriptDB* db, const std::string& id);

  // When loaded: empties the Lua stack, lets the script drop its per-call
  // state (cleanup) and empties the answer. Stays loaded.
  void clear();
  // clear, then not loaded (id and entry point stay until the next load).
  void unload();

  bool loaded() const { return loaded_; }
  const std::string& name() const { return name_; }
  const std::string& scriptId() const { return scriptId_; }
  const std::string& entryPoint() const { return entryPoint_; }
  lua_State* luaState() const { return state_; }

 protected:
  // Pushes the entry point's global (protected). Throws std::runtime_error
  // with the error text, or the kept C++ exception, when fetching fails.
  void pushEntryPoint();
  // The entry point and argCount arguments are on the stack: calls it
  // (protected, budgeted) and answers processAnswer's result, or 3 after
  // the call-failure trace.
  TCX_ERROR callEntryPoint(int argCount, int resultCount);
  // Ensures room for count more stack slots; throws std::runtime_error.
  void reserveStack(int count);
  // Rethrows the exception behind a failed protected call, if any.
  void rethrowKeptException(int status);

  // Reads the result on top of the stack into the answer (and pops it).
  virtual TCX_ERROR processAnswer() = 0;
  virtual void cleanup() = 0;
  virtual void resetAnswer() = 0;

 private:
  TCX_ERROR loadFromScriptDB(ScriptDB* db);

  std::string name_;
  lua_State* state_;
  std::string scriptId_;
  std::string entryPoint_;
  bool loaded_ = false;
};

// Restores the Lua stack top on scope exit.
class LuaStackRestore {
 public:
  explicit LuaStackRestore(lua_State* state);
  ~LuaStackRestore();
  LuaStackRestore(const LuaStackRestore&) = delete;
  LuaStackRestore& operator=(const LuaStackRestore&) = delete;

 private:
  lua_State* state_;
  int top_;
};

// The text of an exception for traces: what(), or "(null)".
const char* exceptionText(const std::exception& e);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_SCRIPT_EXEC_H_
