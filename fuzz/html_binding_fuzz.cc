// Feeds arbitrary bytes to the scripts' HTML parser from a fixed Lua script
// in an engine Lua state. The first byte picks the tag filter and a chunk
// size; the rest is the page. The script parses the page three ways with
// fresh parsers: whole with a flush; in chunks with the flush on the last
// one; and whole with callbacks that ask to stop every few events, resuming
// at the offset each call answers. Empty script-string pieces are not
// logged (a repeated flush may add one). The three event logs must be equal, and
// no parse may fail.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "engine/tcx.h"

namespace {

constexpr char kScript[] = R"lua(
local page, mode = ...
local filters = {
  false,
  {"p", "div", "a", "script", "body", "head", img = {"src", "alt"}},
  {"b", "br", "span", "hr", li = true},
  {"html"},
}
local filter = filters[mode % #filters + 1]
local chunk = 1 + (mode // 4) % 16

local stops = 0
local function recorder(log, stopEvery)
  local function add(s)
    log[#log + 1] = s
    if stopEvery ~= nil and #log % stopEvery == 0 then
      stops = stops + 1
      return true
    end
  end
  return {
    on_text = function(t) return add("T" .. t) end,
    on_script_text = function(t) if #t > 0 then return add("S" .. t) end end,
    on_tag_start = function(tag, attrs)
      local keys = {}
      for k, v in pairs(attrs) do keys[#keys + 1] = k .. "=" .. v end
      table.sort(keys)
      return add("<" .. tag .. " " .. table.concat(keys, " "))
    end,
    on_tag_end = function(tag) return add(">" .. tag) end,
  }
end

local whole = {}
local p = tcx_engine.create_html_parser()
assert(p:parse(page, recorder(whole), filter, true) == #page)

local pieces = {}
p = tcx_engine.create_html_parser()
local cb = recorder(pieces)
for at = 1, math.max(#page, 1), chunk do
  local piece = page:sub(at, at + chunk - 1)
  local last = at + chunk > #page
  assert(p:parse(piece, cb, filter, last) == #piece)
end

local stopped = {}
p = tcx_engine.create_html_parser()
cb = recorder(stopped, 3)
local at = 0
repeat
  stops = 0
  local nextAt = p:parse(page, cb, filter, true, at)
  assert(nextAt > at or nextAt == #page)
  at = nextAt
until at == #page
-- A stop asked for during the last call may have held the flush back.
if stops > 0 then p:parse(page, cb, filter, true, #page) end

local function same(a, b)
  if #a ~= #b then return false end
  for i = 1, #a do if a[i] ~= b[i] then return false end end
  return true
end
if not same(whole, pieces) then error("chunked log differs") end
if not same(whole, stopped) then error("stopped log differs") end
)lua";

class NullTracer : public ml::ITracer2 {
 public:
  int trace(const char*, std::uint32_t) override { return 0; }
};

struct Harness {
  Harness() : tracer(new NullTracer) {
    if (tarnex::tcx::createLuaState(&state, &tracer, nullptr, false) != 0) std::abort();
    lua_settop(state, 0);
    if (luaL_loadbufferx(state, kScript, sizeof(kScript) - 1, "html_binding_fuzz", "t") != 0) {
      std::abort();
    }
    lua_setfield(state, LUA_REGISTRYINDEX, "html_binding_fuzz");
  }
  ml::SharedTracer tracer;
  lua_State* state = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  lua_State* state = harness.state;
  lua_getfield(state, LUA_REGISTRYINDEX, "html_binding_fuzz");
  lua_pushlstring(state, reinterpret_cast<const char*>(data + 1), size - 1);
  lua_pushinteger(state, data[0]);
  if (tarnex::tcx::callLuaProtected(state, 2, 0) != LUA_OK) {
    std::fprintf(stderr, "html_binding_fuzz: %s\n", tarnex::tcx::luaErrorText(state).c_str());
    std::abort();
  }
  lua_settop(state, 0);
  lua_gc(state, LUA_GCSTEP, 0);
  return 0;
}
