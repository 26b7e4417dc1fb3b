// The script module "tcx_engine": the functions through which scripts match
// URLs and keywords in the URL databases, record category weights, load
// further scripts of the script database, log through the engine's tracer,
// clean, count and decode text and make HTML parsers; plus the version and
// constant globals (tcx_engine::VERSION_MAJOR ..., tcx_engine::PT_CATEGORY,
// tcx_engine::TCX_RESEARCH_CONTENT_1..3, tcx_engine::CHUNK_LAST,
// tcx_engine::TCX_REASON_*).
//
// Values scripts hand back (storages, results, the script database) are
// accepted only when the engine handed that pointer, as that kind, to the
// calling state (lua_state.h); any other value answers as a wrong argument
// type: no results, nothing changed.
//
// Thread safety: the module keeps no state; each state on one thread.
// Exceptions: every function catches std::exception and raises it as a Lua
// error (lua_guard.h); the exception is kept for the host's protected call.

#ifndef RZK_ENGINE_SCRIPT_SCRIPT_MODULE_H_
#define RZK_ENGINE_SCRIPT_SCRIPT_MODULE_H_

#include <cstdint>

struct lua_State;

extern "C" {
// The module's opener, for luaL_requiref(state, "tcx_engine", ...): answers
// the module table and sets the module's globals.
int luaopen_tcx_engine(lua_State* state);
// Lrexlib's PCRE2 binding, opened as "rex_pcre".
int luaopen_rex_pcre2(lua_State* state);
}

namespace tarnex::tcx {

// Category indexes from here on are ignored by add_cats_data/set_cats_data.
inline constexpr std::uint32_t kMaxScriptCategoryIndex = 65536;

// match_url / match_urlmask (mode TCX_MATCH_URL) and match_keyword
// (TCX_MATCH_KEYWORD; the byte count is clamped to the text's length):
// (storages, text, count) -> array of {cat, weight, pos_begin, pos_end, data}
// from the first storage of type 1 that answers 0, or nothing.
int matchInStorages(lua_State* state, int mode);

// add_cats_data (mode 1: add weights, set reason) and set_cats_data (mode 2:
// replace unless the reason is 1, 2 or 3): (results, category, weight,
// second weight, reason) -> nothing.
int updateCatsData(lua_State* state, int mode);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_SCRIPT_MODULE_H_
