// Script-database images through ScriptDB::load, whole and split in two
// loads, then every registered script run in a session state: its chunk and
// its entry point. An input that starts with "--" is Lua source and becomes
// the payload of one record. Payloads that start a text with the binary
// chunk signature are turned into source: precompiled chunks are trusted
// input (Lua does not verify bytecode), outside what this target checks.

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>

#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "tests/support/scripts/script_image.h"

namespace {

constexpr std::uint64_t kBudget = 200'000;
constexpr std::size_t kMemoryCap = std::size_t{8} << 20;

std::uint32_t LengthAt(const std::string& image, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(image[at])} |
         std::uint32_t{static_cast<unsigned char>(image[at + 1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(image[at + 2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(image[at + 3])} << 24;
}

// Walks the records as the loader does and disarms binary chunk headers.
void DisarmBinaryChunks(std::string& image) {
  bool textEmpty = true;
  std::size_t at = 0;
  while (image.size() - at >= 8) {
    const std::uint64_t length = LengthAt(image, at);
    if (length > image.size() - at - 8) return;
    if (textEmpty && length > 0) {
      if (image[at + 8] == '\x1b') image[at + 8] = ' ';
      textEmpty = false;
    }
    if (image[at + 4] != 0) textEmpty = true;
    at += 8 + length;
  }
}

void RunScripts(tarnex::tcx::ScriptDB& db) {
  const ml::SharedTracer tracer;
  for (const std::string& id : db.ids()) {
    const auto* script = db.lookup(id);
    lua_State* state = nullptr;
    if (tarnex::tcx::createLuaState(&state, &tracer, &db, false) != 0) return;
    tarnex::tcx::setLuaLimits(state, kBudget, kMemoryCap);
    if (luaL_loadbufferx(state, script->bytecode.data(), script->bytecode.size(), id.c_str(),
                         "b") == LUA_OK &&
        tarnex::tcx::callLuaProtected(state, 0, 0) == LUA_OK) {
      lua_settop(state, 0);
      lua_getglobal(state, script->entryPoint.c_str());
      lua_pushliteral(state, "http://example.com/page");
      lua_pushliteral(state, "<html><body>casino &amp; poker</body></html>");
      lua_pushliteral(state, "http/x-response-get");
      tarnex::tcx::callLuaProtected(state, 3, 1);
    }
    tarnex::tcx::closeLuaState(state);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  if (image.rfind("--", 0) == 0) image = rzk::test::ScriptRecord(image);
  DisarmBinaryChunks(image);

  tarnex::tcx::ScriptDB whole{ml::SharedTracer()};
  whole.setCompileLimits(kBudget, kMemoryCap);
  whole.load(image.data(), image.size(), true);
  RunScripts(whole);

  tarnex::tcx::ScriptDB split{ml::SharedTracer()};
  split.setCompileLimits(kBudget, kMemoryCap);
  const std::size_t half = image.size() / 2;
  split.load(image.data(), half, false);
  split.load(image.data() + half, image.size() - half, true);
  return 0;
}
