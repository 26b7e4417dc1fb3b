// The packed test scripts keep their contract: registered ids and types,
// and the detector answers that other tests rely on.

#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/script/detector_se.h"
#include "engine/storage/script_db.h"
#include "tests/engine/script/lua_fixture.h"

namespace rzk::test {
namespace {

using tarnex::tcx::DetectorSE;
using tarnex::tcx::ScriptDB;

// Loads the packed script image into a fresh ScriptDB before each test, then checks what it holds
// and runs detector scripts from it. One test pins the set of ids and types; the other loads a
// detector by id, calls it with sample content and compares its answer. The tracer is declared
// before the database because the database is built from it and must be destroyed first.
class TestScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(RZK_TEST_SCRIPTS_IMAGE, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fatal failure in SetUp keeps the test body from running on a database that did not load.
    ASSERT_EQ(db.load(image.data(), image.size(), true), 0u);
  }
  SharedRecordingTracer dbTracer;
  ScriptDB db{dbTracer.shared};
};

TEST_F(TestScriptsTest, IdsAndTypes) {
  const std::pair<const char*, const char*> scripts[] = {
      {"text/x-vq-main", "detector"},
      {"text/x-html-detector", "detector"},
      {"text/x-loop-detector", "detector"},
      {"text/x-wrong-type", "transformer"},
      {"text/x-cat-env-analyser", "env-analyser"},
      {"text/x-cat-text-analyser", "analyser"},
      {"text/x-cat-html-analyser", "analyser"},
  };
  // The lookups alone would miss an extra script; with the exact count the table must be complete,
  // so a new script needs a row.
  EXPECT_EQ(db.size(), std::size(scripts));
  for (const auto& [id, type] : scripts) {
    const ScriptDB::ScriptInfo* info = db.lookup(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(info->type, type) << id;
  }
}

TEST_F(TestScriptsTest, DetectorAnswers) {
  LuaFixture lua(&db);
  struct Case {
    const char* id;
    std::string content;
    const char* answer;
  };
  const Case cases[] = {
      {"text/x-vq-main", "short", ""},
      {"text/x-vq-main", "<!DOCTYPE html><HTML><body>", "text/x-html-detector"},
      {"text/x-vq-main", "plain text of some length", "text/x-cat-text-analyser"},
      {"text/x-vq-main", "x @@route:text/x-loop-detector@@", "text/x-loop-detector"},
      {"text/x-html-detector", "<html>", "text/x-cat-html-analyser"},
      {"text/x-loop-detector", "", "text/x-loop-detector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A fresh detector per case, so an earlier answer can't pass for this one; the Lua state is
    // shared.
    DetectorSE detector(lua.state, "extendable detector", lua.tracer.shared);
    ASSERT_EQ(detector.loadScript(&db, c.id), 0u);
    ASSERT_EQ(detector.call("http://x/", c.content, "http/x-response-get"), 0u);
    EXPECT_EQ(detector.answer(), c.answer);
  }
}

}  // namespace
}  // namespace rzk::test
