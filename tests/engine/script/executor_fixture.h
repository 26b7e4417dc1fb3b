// Test helper: a script database made from Lua texts and a session-like Lua
// state over it, with one recording tracer for the executors.

#ifndef RZK_TESTS_ENGINE_SCRIPT_EXECUTOR_FIXTURE_H_
#define RZK_TESTS_ENGINE_SCRIPT_EXECUTOR_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/script_db.h"
#include "tests/engine/script/lua_fixture.h"
#include "tests/support/scripts/script_image.h"

namespace rzk::test {

class ExecutorFixture : public ::testing::Test {
 protected:
  // Registers every text (each must load) and makes the Lua state over the
  // database.
  void LoadScripts(const std::vector<std::string>& texts) {
    ScriptImageWriter writer;
    for (const std::string& text : texts) writer.Script(text);
    EXPECT_EQ(db.load(writer.Image().data(), writer.Image().size(), true), 0u);
    lua = std::make_unique<LuaFixture>(&db);
    lua->tracer->Clear();
  }

  lua_State* L() const { return lua->state; }
  RecordingTracer2& traces() const { return *lua->tracer.recorder; }
  const ml::SharedTracer& tracer() const { return lua->tracer.shared; }

  SharedRecordingTracer dbTracer;
  tarnex::tcx::ScriptDB db{dbTracer.shared};
  std::unique_ptr<LuaFixture> lua;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_ENGINE_SCRIPT_EXECUTOR_FIXTURE_H_
