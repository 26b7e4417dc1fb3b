// The HTML parser object of the scripts: the Lua type "TcxHtmlParser" made by
// tcx_engine.create_html_parser. Its method parse runs the markup tokenizer
// over a Lua string and calls the script back for joined text, for the
// contents of JavaScript string literals, and for the start and end tags the
// script's filter accepts; a parser keeps its state between calls, so a page
// can be fed in pieces.
//
// Ownership: each parser is one full userdata owned by its Lua state and
// freed by its __gc, which may run more than once (explicit calls included);
// a parser whose __gc has run answers every parse with an error. Scripts
// see the type as a table of its own (getmetatable's answer and the parsers'
// __index); what they change there never becomes a finaliser. A private
// finaliser in the parser's user value frees it as well.
//
// Thread safety: a parser is used by the thread that uses its state.
//
// Exceptions: these functions are Lua C functions and let no C++ exception
// out; failures are Lua errors. parse reports filter, callback, tokenizer and
// allocation failures as "html_parser:parse failed" (after tracing the cause
// at level 300 through the state's tracer), a nested parse of the same parser
// and a parse of a collected parser included.

#ifndef RZK_ENGINE_SCRIPT_HTML_BINDING_H_
#define RZK_ENGINE_SCRIPT_HTML_BINDING_H_

struct lua_State;

namespace tarnex::tcx {

// The registry key of the parser type's metatable.
inline constexpr char kHtmlParserTypeName[] = "TcxHtmlParser";

// Registers the parser type in the state: the metatable, stored in the
// registry under kHtmlParserTypeName, has __gc set to the finaliser and
// __index and __metatable set to the scripts' table, which holds parse,
// __index (itself) and __gc. Called once per state by the tcx_engine opener;
// leaves the stack as it was. Raises only Lua memory errors.
void registerHtmlParserType(lua_State* state);

// With the tcx_engine module table on top of the stack: registers the parser
// type and sets the table's create_html_parser to createHtmlParser. Leaves
// the stack as it was.
void openHtmlBinding(lua_State* state);

// lua_CFunction behind tcx_engine.create_html_parser: pushes a new parser
// (1 result). Raises a Lua error when the type is not registered or the
// parser cannot be built (the C++ exception is kept for the host call that
// runs the script, as lua_guard.h does).
int createHtmlParser(lua_State* state);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_HTML_BINDING_H_
