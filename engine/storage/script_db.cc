/*
 * Turns database images into a map from script id to stripped Lua bytecode. load cuts an image
 * into script texts, carrying an unfinished one over in pending_, and fetchScriptInfo passes each
 * complete text to compileOne inside one shared Lua state. compileOne runs the script, asks it for
 * its id, type and entry point, and adds it to scripts_. findScript, lookup, ids and match then
 * only read that map.
 */
#include "engine/storage/script_db.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include <lua.hpp>

#include "engine/script/lua_state.h"

namespace tarnex::tcx {
namespace {

constexpr std::size_t kRecordHeaderSize = 8;
// Record offsets are 32-bit: an image is smaller than 4 GiB.
constexpr std::uint64_t kMaxImageSize = std::uint64_t{1} << 32;

// Assembled byte by byte, so neither the host's byte order nor alignment matters: 44, 1, 0, 0
// gives 44 + 256 = 300.
std::uint32_t readLength(const unsigned char* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

// lua_dump calls this from C code that an exception must not cross; a non-zero answer ends the
// dump and comes back as lua_dump's result.
int dumpWriter(lua_State*, const void* piece, std::size_t size, void* userData) {
  try {
    static_cast<std::string*>(userData)->append(static_cast<const char*>(piece), size);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

// Protected: calls the global register for 3 results and turns the results
// into strings when all three are strings or numbers.
int callRegister(lua_State* state) {
  lua_getglobal(state, "register");
  lua_call(state, 0, 3);
  const int base = lua_gettop(state) - 2;
  bool allText = true;
  for (int i = base; i < base + 3; ++i) {
    const int type = lua_type(state, i);
    allText = allText && (type == LUA_TSTRING || type == LUA_TNUMBER);
  }
  if (allText) {
    // Converting a number allocates and can raise a Lua error, so it is done here under
    // protection; compileOne then reads plain strings.
    for (int i = base; i < base + 3; ++i) lua_tolstring(state, i, nullptr);
  }
  return 3;
}

// Protected: register = nil.
int clearRegister(lua_State* state) {
  lua_pushnil(state);
  lua_setglobal(state, "register");
  return 0;
}

// An error value can be any Lua value; one that is not text, such as a table, gives an empty
// message.
std::string topMessage(lua_State* state) {
  if (lua_type(state, -1) != LUA_TSTRING && lua_type(state, -1) != LUA_TNUMBER) return {};
  return luaErrorText(state);
}

// Closes the state also when compileOne throws, as building its trace lines may.
class StateCloser {
 public:
  explicit StateCloser(lua_State* state) : state_(state) {}
  ~StateCloser() { closeLuaState(state_); }
  StateCloser(const StateCloser&) = delete;
  StateCloser& operator=(const StateCloser&) = delete;

 private:
  lua_State* state_;
};

}  // namespace

ScriptDB::ScriptDB(ml::SharedTracer tracer)
    : ml::Traceability(std::move(tracer)), compileBudget_(kLuaInstructionBudget) {}

void ScriptDB::setCompileLimits(std::uint64_t instructionBudget, std::size_t memoryCap) {
  compileBudget_ = instructionBudget;
  compileMemoryCap_ = memoryCap;
}

ScriptDB::~ScriptDB() = default;

int ScriptDB::getType() { return TCX_DB_SCRIPTS; }

TCX_ERROR ScriptDB::load(const void* data, std::size_t size, bool /*lastPiece*/) {
  try {
    ScriptTexts complete;
    if (!splitImage(data, size, &complete)) return TCX_LOAD_FAILED;
    const TCX_ERROR result = fetchScriptInfo(complete);
    if (result == TCX_FAILED) return result;
    trace("DB buffer was successfully loaded: " + std::to_string(result), ml::kTraceProgress);
    return result;
  } catch (const std::exception& e) {
    const char* what = e.what();
    trace(std::string("Error while loading unpacked db buffer: [") + (what ? what : "(null)") + "]",
          ml::kTraceError);
    return TCX_LOAD_FAILED;
  }
}

// The records of one image: complete texts to *complete, the unfinished one
// stays pending. False for a format error.
bool ScriptDB::splitImage(const void* data, std::size_t size, ScriptTexts* complete) {
  if (data == nullptr || size < kRecordHeaderSize || std::uint64_t{size} >= kMaxImageSize) {
    return false;
  }
  const auto* image = static_cast<const unsigned char*>(data);
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::uint64_t left = size - offset;
    if (left < kRecordHeaderSize) return false;
    const std::uint32_t length = readLength(image + offset);
    // left is at least 8 here, so the subtraction cannot wrap. With 20 bytes left, a length of 12
    // fits and 13 is a format error.
    if (length > left - kRecordHeaderSize) return false;
    const bool ends = image[offset + 4] != 0;
    pending_.append(reinterpret_cast<const char*>(image + offset + kRecordHeaderSize), length);
    if (ends) {
      complete->push_back(std::move(pending_));
      // A moved-from string has no guaranteed content, so it is emptied before the next payload is
      // appended.
      pending_.clear();
    }
    offset += kRecordHeaderSize + length;
  }
  return true;
}

TCX_ERROR ScriptDB::fetchScriptInfo(const ScriptTexts& texts) {
  // An image that only extends pending_ arrives here with no complete text and gets this answer,
  // while its bytes stay in pending_ for the next load.
  if (texts.empty()) return TCX_LOAD_FAILED;
  trace("try to load [" + std::to_string(texts.size()) + "] scripts", ml::kTraceDetail);

  lua_State* state = nullptr;
  if (createLuaState(&state, &tracer(), this, true) != TCX_OK || state == nullptr) {
    trace("ScriptDB::fetchScriptInfo(): failed to create script engine", ml::kTraceDetail);
    return TCX_FAILED;
  }
  setLuaLimits(state, compileBudget_, compileMemoryCap_);
  std::size_t loaded = 0;
  {
    StateCloser closer(state);
    // One bad script does not stop the rest: with 3 texts and 1 failure, loaded is 2 and the
    // answer is TCX_PARTIALLY_LOADED.
    for (const std::string& text : texts) {
      if (compileOne(state, text)) ++loaded;
    }
  }
  if (loaded == 0) return TCX_LOAD_FAILED;
  if (loaded < texts.size()) {
    trace("Loaded: [" + std::to_string(loaded) + "]; expected: [" + std::to_string(texts.size()) +
              "]",
          ml::kTraceDetail);
    return TCX_PARTIALLY_LOADED;
  }
  return TCX_OK;
}

// Compiles the text, dumps it stripped, then loads and runs the dump itself, so the bytecode that
// is stored is the one tried out here. The run must define register, whose three results name the
// script. A failed step is traced, returns false and adds nothing to scripts_.
bool ScriptDB::compileOne(lua_State* state, const std::string& text) {
  constexpr char kPrefix[] = "ScriptDB::fetchScriptInfo(): ";
  // A text that failed may have left values on the shared stack, and the indexes 1 to 3 used below
  // need it empty.
  lua_settop(state, 0);
  const int status = luaL_loadbufferx(state, text.data(), text.size(), "loading", nullptr);
  if (status != LUA_OK) {
    std::string line = std::string(kPrefix) +
                       "failed to load buffer into script engine with err=" +
                       std::to_string(status);
    if (status == LUA_ERRSYNTAX) {
      line += ": syntax error: ";
    } else if (status == LUA_ERRMEM) {
      line += ": memory error: ";
    } else {
      line += ", ";
    }
    trace(line + topMessage(state), ml::kTraceDetail);
    return false;
  }

  std::string dump;
  if (lua_dump(state, dumpWriter, &dump, 1) != 0) {
    trace(std::string(kPrefix) + "failed to make script dump", ml::kTraceDetail);
    return false;
  }
  lua_settop(state, 0);
  if (luaL_loadbufferx(state, dump.data(), dump.size(), "loading", "b") != LUA_OK ||
      callLuaProtected(state, 0, LUA_MULTRET) != LUA_OK) {
    trace(std::string(kPrefix) + "failed to interpret buffer by script engine", ml::kTraceDetail);
    return false;
  }
  lua_settop(state, 0);

  // The call goes through a C function so that a missing register, or an error inside it, comes
  // back as a status.
  lua_pushcfunction(state, callRegister);
  if (callLuaProtected(state, 0, 3) != LUA_OK) {
    trace(std::string(kPrefix) + "failed to register script by script engine", ml::kTraceDetail);
    return false;
  }
  for (int i = 1; i <= 3; ++i) {
    if (lua_type(state, i) != LUA_TSTRING) {
      trace(std::string(kPrefix) +
                "wrong return parameters in register function for script engine",
            ml::kTraceDetail);
      return false;
    }
  }

  std::string id, type, entryPoint;
  try {
    // Copied while still on the stack, since Lua may free a string once it is popped.
    entryPoint = lua_tostring(state, 3);
    type = lua_tostring(state, 2);
    id = lua_tostring(state, 1);
    lua_settop(state, 0);
    // The texts share one state and its globals; with register cleared, a following script that
    // defines none cannot be entered through this one's function.
    lua_pushcfunction(state, clearRegister);
    if (callLuaProtected(state, 0, 0) != LUA_OK) {
      std::string message = "failed to make script details: " + topMessage(state);
      lua_settop(state, 0);
      trace(kPrefix + message, ml::kTraceDetail);
      return false;
    }
    lua_settop(state, 0);
  } catch (const std::exception& e) {
    trace(std::string(kPrefix) + "failed to make script details: " + e.what(), ml::kTraceDetail);
    return false;
  }

  try {
    ScriptInfo info;
    // Read before the move takes the bytes out of dump.
    info.length = dump.size();
    info.bytecode = std::move(dump);
    info.entryPoint = entryPoint;
    info.type = type;
    // A duplicate adds nothing yet still returns true, so fetchScriptInfo counts accepted texts,
    // not new map entries.
    scripts_.emplace(id, std::move(info));  // the first registration of an id stays
  } catch (const std::exception& e) {
    trace(std::string(kPrefix) + "failed to insert script into container: " + e.what(),
          ml::kTraceDetail);
    return false;
  }
  trace(std::string(kPrefix) + "script loaded, id = [" + id + "], type = [" + type +
            "], entry_point = [" + entryPoint + "]",
        ml::kTraceDetail);
  return true;
}

TCX_ERROR ScriptDB::findScript(const char* id, int length, ScriptInfo* out) const {
  if (id == nullptr || length <= 0 || out == nullptr) return TCX_INVALID_ARG;
  if (scripts_.empty()) return TCX_FALSE;
  const std::string key(id, static_cast<std::size_t>(length));
  const auto found = scripts_.find(key);
  if (found == scripts_.end()) {
    trace("ScriptDB: script " + key + " not found", ml::kTraceDetail);
    return TCX_NO_MATCH;
  }
  *out = found->second;
  return TCX_OK;
}

// Nothing here erases or replaces an entry, and std::map inserts do not move existing ones, so the
// pointer stays good for the life of the ScriptDB.
const ScriptDB::ScriptInfo* ScriptDB::lookup(const std::string& id) const {
  const auto found = scripts_.find(id);
  return found == scripts_.end() ? nullptr : &found->second;
}

std::vector<std::string> ScriptDB::ids() const {
  std::vector<std::string> result;
  result.reserve(scripts_.size());
  for (const auto& entry : scripts_) result.push_back(entry.first);
  return result;
}

TCX_ERROR ScriptDB::match(const char* text, int length, int mode, MatchResultList* out) {
  if (mode != TCX_MATCH_SCRIPT || length <= 0 || text == nullptr || out == nullptr) {
    return TCX_INVALID_ARG;
  }
  const std::string key(text, static_cast<std::size_t>(length));
  const auto found = scripts_.find(key);
  if (found == scripts_.end()) {
    trace("ScriptDB: script " + key + " not found", ml::kTraceDetail);
    return TCX_NO_MATCH;
  }
  // Cleared only on a hit: a miss leaves earlier results in out. A miss in an empty map is
  // TCX_NO_MATCH too, where findScript answers TCX_FALSE.
  out->clear();
  MatchResult record;
  record.data = found->second.bytecode;
  out->push_back(std::move(record));
  return TCX_OK;
}

}  // namespace tarnex::tcx
