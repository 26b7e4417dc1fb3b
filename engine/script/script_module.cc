/*
 * Registers the functions that scripts call through the module table, and sets the version and
 * constant globals. The functions read their arguments from the Lua stack and pass the work on:
 * matchInStorages walks the storages and answers a list of hits, and updateCatsData changes the
 * category table. Both get their C++ object as a light userdata that toLuaHandle must recognise
 * for this state and kind. When it does not, or when another argument has the wrong type, they
 * return no values and raise no error.
 */
#include "engine/script/script_module.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "engine/script/html_binding.h"
#include "engine/script/lua_guard.h"
#include "engine/script/lua_state.h"
#include "engine/script/product_version.h"
#include "engine/script/text_functions.h"
#include "engine/storage/match_result.h"
#include "engine/storage/script_db.h"
#include "engine/storage/storage.h"
#include "engine/strategy/cat_data.h"
#include "engine/trace/traceability.h"


namespace tarnex::tcx {
namespace {

constexpr char kLogPrefix[] = "[LUA LOG]: ";

// Numbers count as text because lua_tolstring converts them; nil, booleans and tables do not.
bool isText(lua_State* state, int index) {
  const int type = lua_type(state, index);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Keeps the low 32 bits, so -1 becomes 4294967295. A number without an exact integer value, such
// as 1.5, gives 0.
std::uint32_t toUnsigned32(lua_State* state, int index) {
  return static_cast<std::uint32_t>(lua_tointeger(state, index));
}

// Accepts any arguments and returns no values, so scripts can call the names registered with it
// without an error.
int doNothing(lua_State*) { return 0; }

int scriptLog(lua_State* state) {
  return luaGuarded(state, [state] {
    // A std::exception is caught here and traced, so that a failed log line need not end the
    // script.
    try {
      const ml::SharedTracer tracer = getLuaTracer(state);
      if (!tracer) return 0;
      std::string text = kLogPrefix;
      const int top = lua_gettop(state);
      for (int i = 1; i <= top; ++i) {
        // Values of other types are left out: log("a", true, 5) traces "[LUA LOG]: a5".
        if (!isText(state, i)) continue;
        std::size_t size = 0;
        const char* piece = lua_tolstring(state, i, &size);
        text.append(piece, size);
      }
      // The text is passed on as a C string, so an embedded NUL would cut the line short.
      std::replace(text.begin(), text.end(), '\0', ' ');
      ml::Trace(tracer, text.c_str(), ml::kTraceDetail);
      lua_settop(state, 0);
    } catch (const std::exception& e) {
      const char* what = e.what();
      ml::Trace(getLuaTracer(state),
                (std::string(kLogPrefix) + "tcx_engine.log failed: " + (what ? what : "(null)"))
                    .c_str(),
                ml::kTraceError);
    }
    return 0;
  });
}

int scriptMatchUrl(lua_State* state) {
  return luaGuarded(state, [state] { return matchInStorages(state, TCX_MATCH_URL); });
}

int scriptMatchKeyword(lua_State* state) {
  return luaGuarded(state, [state] { return matchInStorages(state, TCX_MATCH_KEYWORD); });
}

int scriptAddCatsData(lua_State* state) {
  return luaGuarded(state, [state] { return updateCatsData(state, 1); });
}

int scriptSetCatsData(lua_State* state) {
  return luaGuarded(state, [state] { return updateCatsData(state, 2); });
}

void traceScript(const ml::SharedTracer& tracer, const char* what, const std::string& id) {
  if (!tracer) return;
  ml::Trace(tracer, (std::string(kLogPrefix) + what + " [" + id + "]").c_str(), ml::kTraceError);
}

// Runs another stored script in the same state, for the globals it defines. The calling script
// gets no value back in any case: a missing script, a load failure and a run failure show only in
// the trace.
int scriptRequire(lua_State* state) {
  return luaGuarded(state, [state] {
    const ml::SharedTracer tracer = getLuaTracer(state);
    auto* scriptDb = static_cast<ScriptDB*>(toLuaHandle(state, 1, LuaHandleKind::kScriptDB));
    if (scriptDb == nullptr || !isText(state, 2)) return 0;
    const std::string id = lua_tostring(state, 2);  // up to the first NUL
    // id has to be copied before this, since Lua may free the string once it is off the stack.
    lua_settop(state, 0);

    ScriptDB::ScriptInfo script;
    if (scriptDb->findScript(id.data(), static_cast<int>(std::min<std::size_t>(id.size(), INT_MAX)),
                             &script) != TCX_OK) {
      traceScript(tracer, "script not found", id);
      return 0;
    }
    if (luaL_loadbufferx(state, script.bytecode.data(), script.bytecode.size(), id.c_str(), "b") !=
        LUA_OK) {
      traceScript(tracer, "failed to load buffer", id);
      return 0;
    }
    if (callLuaProtected(state, 0, LUA_MULTRET) != LUA_OK) {
      traceScript(tracer, "failed to interpret buffer", id);
    }
    // With a result count of 0, Lua discards the chunk's return values or the error message still
    // on the stack.
    return 0;
  });
}

int scriptClearPunctuation(lua_State* state) {
  std::size_t size = 0;
  // The check comes before any C++ object exists, because a Lua error raised here may leave the
  // function without running destructors. The pointer stays valid while argument 1 is on the
  // stack.
  const char* text = luaL_checklstring(state, 1, &size);
  return luaGuarded(state, [state, text, size] {
    const std::string out = clearPunctuation(std::string_view(text, size));
    lua_pushlstring(state, out.data(), out.size());
    return 1;
  });
}

int scriptCountWords(lua_State* state) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(state, 1, &size);
  const WordCount count = countWords(std::string_view(text, size));
  lua_pushinteger(state, static_cast<lua_Integer>(count.words));
  lua_pushinteger(state, static_cast<lua_Integer>(count.separators));
  return 2;
}

int scriptDecodeHtmlEntities(lua_State* state) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(state, 1, &size);
  return luaGuarded(state, [state, text, size] {
    const std::string out = decodeHtmlEntities(std::string_view(text, size));
    lua_pushlstring(state, out.data(), out.size());
    return 1;
  });
}

// In the order of the module's registration table.
const luaL_Reg kModuleFunctions[] = {
    {"log", scriptLog},
    {"set_data", doNothing},
    {"set_url_data", doNothing},
    {"set_json_data", doNothing},
    {"set_djson_data", doNothing},
    {"match_url", scriptMatchUrl},
    {"match_urlmask", scriptMatchUrl},
    {"match_keyword", scriptMatchKeyword},
    {"add_cats_data", scriptAddCatsData},
    {"set_cats_data", scriptSetCatsData},
    {"get_cats_index_weight", doNothing},
    {"check_cats_weight_threshold", doNothing},
    {"set_subst_info", doNothing},
    {"require", scriptRequire},
    {"clear_punctuation", scriptClearPunctuation},
    {"remove_stop_words", doNothing},
    {"count_words", scriptCountWords},
    // create_html_parser: set by openHtmlBinding.
    {"decode_html_entities", scriptDecodeHtmlEntities},
    {nullptr, nullptr},
};

// The whole string is the name of one global, not a field of a table. Since "::" cannot be part of
// a Lua identifier, a script reads it as _G["tcx_engine::VERSION_MAJOR"].
void setIntegerGlobal(lua_State* state, const char* name, lua_Integer value) {
  lua_pushinteger(state, value);
  lua_setglobal(state, name);
}

}  // namespace

// Answers a list of tables with cat, weight, pos_begin, pos_end and data, or no value when an
// argument does not fit, the count is 0 or nothing matched. Callers therefore have to expect nil
// rather than an empty list.
int matchInStorages(lua_State* state, int mode) {
  auto* storages = static_cast<StorageList*>(toLuaHandle(state, 1, LuaHandleKind::kStorages));
  if (storages == nullptr || !isText(state, 2) || !lua_isnumber(state, 3)) return 0;
  const auto count = static_cast<std::int32_t>(toUnsigned32(state, 3));
  if (count == 0) return 0;
  std::size_t size = 0;
  const char* text = lua_tolstring(state, 2, &size);  // stays on the stack during the walk
  int length = count;
  if (mode == TCX_MATCH_KEYWORD) {
    // The smallest of the three counts: 50 with a text of 12 bytes gives 12, and -1, read as
    // 4294967295, stands for the whole text.
    length = static_cast<int>(std::min<std::size_t>(
        {static_cast<std::uint32_t>(count), size, static_cast<std::size_t>(INT_MAX)}));
  }

  MatchResultList results;
  // The order of the list matters: the first storage that answers TCX_OK ends the walk, and those
  // after it are not asked.
  for (TStorage* storage : *storages) {
    if (storage == nullptr || storage->getType() != TCX_DB_LEGACY) continue;
    if (storage->match(text, length, mode, &results) == TCX_OK) break;
  }
  // The text is no longer needed here. The stack has to be empty so that the names pushed below
  // land on slots 1 to 5.
  lua_settop(state, 0);
  if (results.empty()) return 0;

  // The field names sit at stack slots 1-5, interned once per call; every
  // hit table is new and plain, so rawset stores as setfield would.
  constexpr int kCat = 1, kWeight = 2, kBegin = 3, kEnd = 4, kData = 5;
  lua_pushliteral(state, "cat");
  lua_pushliteral(state, "weight");
  lua_pushliteral(state, "pos_begin");
  lua_pushliteral(state, "pos_end");
  lua_pushliteral(state, "data");
  // Sets a field of the table on top of the stack. With the key and the value pushed above it the
  // table is at -3, and rawset pops both, so the table is on top again.
  const auto setInteger = [state](int key, lua_Integer value) {
    lua_pushvalue(state, key);
    lua_pushinteger(state, value);
    lua_rawset(state, -3);
  };
  // At most nine slots are in use from here on: five names, the list, one hit table, a key and a
  // value. That is within the 20 that Lua grants a C function.
  lua_createtable(state, static_cast<int>(std::min<std::size_t>(results.size(), INT_MAX)), 0);
  lua_Integer index = 1;
  for (const MatchResult& result : results) {
    lua_createtable(state, 0, 5);
    setInteger(kCat, result.category);
    setInteger(kWeight, result.weight);
    setInteger(kBegin, result.begin);
    setInteger(kEnd, result.end);
    lua_pushvalue(state, kData);
    // Takes data up to its first NUL.
    lua_pushstring(state, result.data.c_str());
    lua_rawset(state, -3);
    // Pops the finished hit table into the list, whose indices start at 1 as Lua's length operator
    // and ipairs expect.
    lua_rawseti(state, -2, index++);
  }
  return 1;  // the list, above the names
}

// Mode 1 adds both weights to the record and takes over the new reason. Any other mode replaces
// all three values, but leaves the record alone when its stored reason is 1, 2 or 3. Every
// argument is checked before the table is touched, so a refused call changes nothing.
int updateCatsData(lua_State* state, int mode) {
  auto* table = static_cast<CatTable*>(toLuaHandle(state, 1, LuaHandleKind::kResults));
  if (table == nullptr) return 0;
  // lua_isnumber also accepts strings that convert to a number, so "12" passes.
  for (int i = 2; i <= 5; ++i) {
    if (!lua_isnumber(state, i)) return 0;
  }
  const std::uint32_t index = toUnsigned32(state, 2);
  const std::uint32_t weight = toUnsigned32(state, 3);
  const std::uint32_t secondWeight = toUnsigned32(state, 4);
  const auto reason = static_cast<std::int32_t>(toUnsigned32(state, 5));
  // Limits how far a script can make the table grow; an index of -1 arrives here as 4294967295.
  if (index >= kMaxScriptCategoryIndex) return 0;

  // Index 9 in a table of 4 records grows it to 10. The reference below is taken afterwards
  // because resize may move the records.
  if (index >= table->size()) table->resize(std::size_t{index} + 1);
  CatData& record = (*table)[index];
  if (mode == 1) {
    record.weight += weight;
    // The sum is made in unsigned arithmetic, where overflow wraps instead of being undefined.
    // Negative amounts still work: -5 arrives as 4294967291, and adding it to 10 gives 5.
    record.secondWeight = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(record.secondWeight) + secondWeight);
    record.reason = reason;
  } else if (record.reason < 1 || record.reason > 3) {
    record.weight = weight;
    record.secondWeight = static_cast<std::int32_t>(secondWeight);
    record.reason = reason;
  }
  lua_settop(state, 0);
  return 0;
}

}  // namespace tarnex::tcx

extern "C" int luaopen_tcx_engine(lua_State* state) {
  using namespace tarnex::tcx;
  luaL_checkversion(state);
  // Room for the 18 functions of the registration table and create_html_parser.
  lua_createtable(state, 0, 19);
  luaL_setfuncs(state, kModuleFunctions, 0);
  openHtmlBinding(state);  // create_html_parser and the TcxHtmlParser metatable

  ProductVersion version;
  try {
    version = moduleProductVersion();
  } catch (const std::exception& e) {
    return luaL_error(state, "tcx_engine: %s", e.what());
  }
  // Without a version record in the program, these four globals are all 999.
  setIntegerGlobal(state, "tcx_engine::VERSION_MAJOR", version.major);
  setIntegerGlobal(state, "tcx_engine::VERSION_MINOR", version.minor);
  setIntegerGlobal(state, "tcx_engine::VERSION_REVISION", version.revision);
  setIntegerGlobal(state, "tcx_engine::VERSION_BUILD", version.build);
  setIntegerGlobal(state, "tcx_engine::PT_CATEGORY", PT_CATEGORY);
  setIntegerGlobal(state, "tcx_engine::TCX_RESEARCH_CONTENT_1", TCX_RESEARCH_CONTENT_1);
  setIntegerGlobal(state, "tcx_engine::TCX_RESEARCH_CONTENT_2", TCX_RESEARCH_CONTENT_2);
  setIntegerGlobal(state, "tcx_engine::TCX_RESEARCH_CONTENT_3", TCX_RESEARCH_CONTENT_3);
  setIntegerGlobal(state, "tcx_engine::CHUNK_LAST", 4);
  setIntegerGlobal(state, "tcx_engine::TCX_REASON_BASES", TCX_REASON_BASES);
  setIntegerGlobal(state, "tcx_engine::TCX_REASON_HEURISTIC", TCX_REASON_HEURISTIC);
  setIntegerGlobal(state, "tcx_engine::TCX_REASON_HEURISTIC_UNCERTAIN",
                   TCX_REASON_HEURISTIC_UNCERTAIN);
  // The module table is the one result. It is still on top because setIntegerGlobal pops each
  // value it pushes.
  return 1;
}
