#include "engine/script/html_binding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "engine/script/html_normalizer.h"
#include "engine/script/lua_guard.h"
#include "engine/script/lua_state.h"
#include "engine/script/parsing_processor.h"
#include "engine/script/tag_filter.h"
#include "engine/script/tag_name_conv.h"
#include "engine/trace/traceability.h"
#include "markup_tokenizer/html_parser.h"

namespace tarnex::tcx {

namespace {

typedef HtmlNormalizer<ParsingProcessor, TruncatingWcharTagToCharConv> Normalizer;

// The three parts of a parser, in the order they depend on each other.
struct HtmlParserParts {
  HtmlParserParts() : normalizer(&processor), parser(&normalizer, true) {}
  ParsingProcessor processor;
  Normalizer normalizer;
  ap::HtmlParser parser;
};

// What the userdata holds. parts is empty once the parser was collected.
struct HtmlParserObject {
  std::optional<HtmlParserParts> parts;
  bool running = false;         // a parse call is on the stack
  bool collectPending = false;  // __gc ran during that call
};

constexpr std::size_t kUserdataSize = sizeof(HtmlParserObject) + alignof(HtmlParserObject) - 1;

HtmlParserObject* objectAt(void* memory) {
  std::size_t space = kUserdataSize;
  return static_cast<HtmlParserObject*>(
      std::align(alignof(HtmlParserObject), sizeof(HtmlParserObject), memory, space));
}

HtmlParserObject* checkParser(lua_State* state, int index) {
  return objectAt(luaL_checkudata(state, index, kHtmlParserTypeName));
}

// Marks the object running for the whole call (reading the callbacks may
// run script code already), attaches the call's filter and callbacks once
// they are read, and undoes both however the call ends.
class RunningParse {
 public:
  explicit RunningParse(HtmlParserObject& object) : object_(object) { object_.running = true; }
  ~RunningParse() {
    object_.parts->processor.detach();
    object_.running = false;
    if (object_.collectPending) {
      object_.collectPending = false;
      object_.parts.reset();
    }
  }
  RunningParse(const RunningParse&) = delete;
  RunningParse& operator=(const RunningParse&) = delete;

  void attach(const TagFilter* filter, const ParseCallbacks* callbacks) {
    object_.parts->processor.clearStop();
    object_.parts->processor.attach(filter, callbacks);
  }

 private:
  HtmlParserObject& object_;
};

// Reads the callbacks of the table at index (absolute); the functions stay
// on the stack.
ParseCallbacks readCallbacks(lua_State* state, int index) {
  static constexpr const char* kNames[] = {"on_text", "on_script_text", "on_tag_start",
                                           "on_tag_end"};
  ParseCallbacks callbacks;
  callbacks.state = state;
  std::int32_t* slots[] = {&callbacks.onText, &callbacks.onScriptText, &callbacks.onTagStart,
                           &callbacks.onTagEnd};
  luaL_checkstack(state, 4, "html parser callbacks");
  for (int i = 0; i < 4; ++i) {
    const int type = lua_getfield(state, index, kNames[i]);
    if (type == LUA_TNIL || (type == LUA_TBOOLEAN && !lua_toboolean(state, -1))) {
      lua_pop(state, 1);
    } else if (type == LUA_TFUNCTION) {
      *slots[i] = lua_gettop(state);
    } else {
      throw std::runtime_error(std::string("invalid type [") + lua_typename(state, type) +
                               "] of callback [" + kNames[i] + "]");
    }
  }
  return callbacks;
}

void traceParseFailure(lua_State* state, const char* what) {
  try {
    ml::SharedTracer tracer = getLuaTracer(state);
    if (!tracer) return;
    std::string line = "[LUA LOG]: html_parser:parse failed: ";
    line += what != nullptr ? what : "(null)";
    ml::Trace(tracer, line.c_str(), ml::kTraceError);
  } catch (const std::exception&) {
    // The failure is still raised; only its trace is lost.
  }
}

struct ParseArguments {
  const char* text = nullptr;
  std::size_t length = 0;
  bool flush = false;
  std::uint32_t start = 0;
  bool hasFilter = false;
};

// Steps after the arguments are read. False after tracing a C++ failure.
bool runParse(lua_State* state, HtmlParserObject& object, const ParseArguments& args,
              std::size_t* result) {
  try {
    if (!object.parts) throw std::runtime_error("the parser was collected");
    if (object.running) throw std::runtime_error("nested parse of the same parser");
    RunningParse running(object);
    TagFilter filter;
    if (args.hasFilter) readTagFilter(state, 4, &filter);
    lua_settop(state, 3);
    luaL_checktype(state, 3, LUA_TTABLE);
    const ParseCallbacks callbacks = readCallbacks(state, 3);
    running.attach(&filter, &callbacks);
    ParsingProcessor& processor = object.parts->processor;
    ap::HtmlParser& parser = object.parts->parser;
    // The bulk feed stops right after the byte during which a callback
    // asked to stop; a stop at the last byte still counts the whole text.
    const std::size_t from = args.start < args.length ? args.start : args.length;
    const std::size_t fed =
        parser.feed(args.text + from, args.length - from, processor.stopFlag());
    if (from + fed < args.length) {
      *result = from + fed;
      return true;
    }
    *result = args.length;
    if (args.flush && !processor.stopRequested()) {
      parser.flush();
      processor.flushText();
    }
    return true;
  } catch (const std::exception& e) {
    traceParseFailure(state, e.what());
    return false;
  }
}

// TcxHtmlParser:parse(text, callbacks, tag_filter, flush, start) -> offset.
int parserParse(lua_State* state) {
  HtmlParserObject* object = checkParser(state, 1);
  ParseArguments args;
  args.text = luaL_checklstring(state, 2, &args.length);
  args.flush = lua_toboolean(state, 5) != 0;
  if (lua_toboolean(state, 6)) args.start = static_cast<std::uint32_t>(luaL_checkinteger(state, 6));
  args.hasFilter = lua_toboolean(state, 4) != 0;
  if (args.hasFilter) luaL_checktype(state, 4, LUA_TTABLE);
  std::size_t result = 0;
  if (!runParse(state, *object, args, &result))
    return luaL_error(state, "html_parser:parse failed");
  lua_pushinteger(state, static_cast<lua_Integer>(result));
  return 1;
}

// Frees the parser's parts once; during a parse of the same parser the parts
// are freed when that parse returns.
void collect(HtmlParserObject* object) {
  if (object->running) {
    object->collectPending = true;
  } else {
    object->parts.reset();
  }
}

// __gc of the type.
int parserGc(lua_State* state) {
  collect(checkParser(state, 1));
  return 0;
}

// The parser's private finaliser: an empty userdata in the parser's user
// value whose metatable scripts cannot reach, so the parts are freed even
// when a script removed __gc from the type's (reachable) metatable. Its own
// user value is the parser: when the finaliser runs, the collector keeps
// what it references, so the parser's memory is still there.
constexpr char kFinalizerTypeName[] = "TcxHtmlParser.finalizer";

int finalizerGc(lua_State* state) {
  if (lua_getiuservalue(state, 1, 1) == LUA_TUSERDATA) collect(objectAt(lua_touserdata(state, -1)));
  return 0;
}

}  // namespace

void registerHtmlParserType(lua_State* state) {
  // What scripts see of the type (getmetatable answers it, and it is the
  // parsers' __index): parse, __index and __gc. The metatable that Lua uses
  // is another table, which scripts cannot reach: a function that a script
  // stores as __gc would run at collection with the instruction hook off.
  lua_createtable(state, 0, 3);
  lua_pushcfunction(state, parserParse);
  lua_setfield(state, -2, "parse");
  lua_pushvalue(state, -1);
  lua_setfield(state, -2, "__index");
  lua_pushcfunction(state, parserGc);
  lua_setfield(state, -2, "__gc");
  lua_createtable(state, 0, 3);
  lua_pushvalue(state, -2);
  lua_setfield(state, -2, "__index");
  lua_pushcfunction(state, parserGc);
  lua_setfield(state, -2, "__gc");
  lua_rotate(state, -2, 1);
  lua_setfield(state, -2, "__metatable");
  lua_setfield(state, LUA_REGISTRYINDEX, kHtmlParserTypeName);
  lua_createtable(state, 0, 2);
  lua_pushcfunction(state, finalizerGc);
  lua_setfield(state, -2, "__gc");
  lua_pushboolean(state, 0);
  lua_setfield(state, -2, "__metatable");
  lua_setfield(state, LUA_REGISTRYINDEX, kFinalizerTypeName);
}

void openHtmlBinding(lua_State* state) {
  registerHtmlParserType(state);
  lua_pushcfunction(state, createHtmlParser);
  lua_setfield(state, -2, "create_html_parser");
}

int createHtmlParser(lua_State* state) {
  if (luaL_getmetatable(state, kHtmlParserTypeName) != LUA_TTABLE) {
    return luaL_error(state, "tcx_engine.create_html_parser: parser type not registered");
  }
  void* memory = lua_newuserdatauv(state, kUserdataSize, 1);
  HtmlParserObject* object = new (objectAt(memory)) HtmlParserObject();
  // A failure is raised with the exception kept for the host call.
  luaGuarded(state, [object] {
    object->parts.emplace();
    return 0;
  });
  // The metatable (with __gc) only once the parts exist.
  lua_rotate(state, -2, 1);
  lua_setmetatable(state, -2);
  lua_newuserdatauv(state, 0, 1);
  lua_pushvalue(state, -2);
  lua_setiuservalue(state, -2, 1);
  luaL_setmetatable(state, kFinalizerTypeName);
  lua_setiuservalue(state, -2, 1);
  return 1;
}

}  // namespace tarnex::tcx
