// The extendable detector over real scripts in a Lua state: collecting,
// the size threshold, the chain of detector scripts and its bound.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/detector/extendable_detector.h"
#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "tests/support/engine/recording_tracer2.h"
#include "tests/support/scripts/script_image.h"

namespace rzk::test {
namespace {

using tarnex::tcx::ExtendableDetector;
using tarnex::tcx::Wmc;
using ::testing::Contains;
using ::testing::ElementsAre;

// The main script answers the text between the first "@@" pair, else "".
const char kMain[] = R"(
function vq_main(url, content, chunk_type)
  main_calls = (main_calls or 0) + 1
  main_args = url .. "|" .. #content .. "|" .. chunk_type
  return content:match("@@(.-)@@") or ""
end)";

// Runs the extendable detector over real Lua scripts and checks its results, its traces and the
// globals the main script leaves behind. A test steers the detector through its text: the id
// between "@@" marks is the main script's answer, a detector named there is run for the next id,
// and an analyser ends the chain as the decision. The fixture loads these scripts into one
// database and builds the Lua state and the detector over it. Besides well-behaved scripts there
// are ones that loop, fail, answer nothing or have the wrong type, and a chain of twenty for the
// length bound.
std::vector<std::string> Scripts() {
  using rzk::test::RegisteringScript;
  std::vector<std::string> scripts = {
      RegisteringScript("text/x-vq-main", "detector", "vq_main", kMain),
      RegisteringScript("a/one", "analyser", "a_one", "function a_one() end"),
      RegisteringScript("d/two", "detector", "d_two",
                        "function d_two(url, content, t) return 'a/one' end"),
      RegisteringScript("d/loop", "detector", "d_loop", "function d_loop() return 'd/loop' end"),
      RegisteringScript("d/empty", "detector", "d_empty", "function d_empty() return '' end"),
      RegisteringScript("d/fail", "detector", "d_fail", "function d_fail() error('no') end"),
      RegisteringScript("t/wrong", "transformer", "t_wrong", "function t_wrong() end"),
  };
  // d/c1 -> d/c2 -> ... -> d/c20 -> a/one.
  for (int i = 1; i <= 20; ++i) {
    const std::string next = i == 20 ? "a/one" : "d/c" + std::to_string(i + 1);
    const std::string entry = "c" + std::to_string(i);
    scripts.push_back(RegisteringScript("d/c" + std::to_string(i), "detector", entry,
                                        "function " + entry + "() return '" + next + "' end"));
  }
  return scripts;
}

// Each test starts with a fresh Lua state, so the script globals, such as the call counter, begin
// unset.
class ExtendableDetectorTest : public ::testing::Test {
 protected:
  ExtendableDetectorTest() {
    rzk::test::ScriptImageWriter writer;
    for (const std::string& text : Scripts()) writer.Script(text);
    EXPECT_EQ(db.load(writer.Image().data(), writer.Image().size(), true), 0u);
    storages = {&db};
    EXPECT_EQ(tarnex::tcx::createLuaState(&state, &tracer.shared, &db, false), 0u);
    // The detector is given the address of the list and the bare state, so both have to outlive
    // it.
    detector =
        std::make_unique<ExtendableDetector>(tracer.shared, &storages, TCX_DB_SCRIPTS, state);
    Set(tarnex::tcx::WMC_CHUNK_TYPE, "http/x-response-get");
    Set(tarnex::tcx::WMC_URL, "http://u.example/");
    SetThreshold(8192);
    // Drops what set-up traced, so a test can compare the complete list of traces.
    tracer->Clear();
  }
  // The detector works in this Lua state and has to go before it is closed. Left to member
  // destruction, it would go only after this body had closed the state.
  ~ExtendableDetectorTest() override {
    detector.reset();
    tarnex::tcx::closeLuaState(state);
  }

  TCX_ERROR Set(std::uint32_t id, const std::string& text) {
    Wmc record;
    record.id = id;
    record.text = text;
    return detector->setProperty(&record);
  }
  // Separate from Set because the threshold travels in the record's number, the other settings in
  // its text.
  void SetThreshold(std::uint32_t number) {
    Wmc record;
    record.id = tarnex::tcx::WMC_SIZE_THRESHOLD;
    record.number = number;
    EXPECT_EQ(detector->setProperty(&record), 0u);
  }
  TCX_ERROR Chunk(const std::string& text) {
    return detector->processChunk(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  // The read succeeds even when nothing is decided; the text is then empty.
  std::string Decision() {
    Wmc record;
    record.id = tarnex::tcx::WMC_CONTENT_TYPE;
    EXPECT_EQ(detector->getProperty(&record), 0u);
    return record.text;
  }
  // Before the first run the global is nil, which lua_tointeger turns into 0. The pop keeps the
  // Lua stack balanced for the detector, which uses the same state.
  long long MainCalls() {
    lua_getglobal(state, "main_calls");
    const long long calls = lua_tointeger(state, -1);
    lua_pop(state, 1);
    return calls;
  }

  // A tracer of its own keeps the database's traces out of the lists compared in the tests.
  rzk::test::SharedRecordingTracer dbTracer;
  tarnex::tcx::ScriptDB db{dbTracer.shared};
  tarnex::tcx::StorageList storages;
  rzk::test::SharedRecordingTracer tracer;
  lua_State* state = nullptr;
  std::unique_ptr<ExtendableDetector> detector;
};

// The collected size goes 3000, 6000, 9000, and only the third passes 8192. Giving up counts as a
// result, so the call answers TCX_OK although no type is decided. The main script still runs on
// that third call.
TEST_F(ExtendableDetectorTest, AnUndecidedTextIsCollectedUntilTheThreshold) {
  const std::string piece(3000, 'x');
  EXPECT_EQ(Chunk(piece), TCX_FALSE);
  EXPECT_EQ(Chunk(piece), TCX_FALSE);
  EXPECT_EQ(Chunk(piece), TCX_OK);
  EXPECT_TRUE(detector->gaveUp());
  EXPECT_THAT(tracer->TextsAt(800),
              Contains("extendable detector : skipping as chunks size has been exceeded"));
  EXPECT_EQ(MainCalls(), 3);
  // The main script saw everything collected, with the URL and pseudo type.
  lua_getglobal(state, "main_args");
  EXPECT_STREQ(lua_tostring(state, -1), "http://u.example/|9000|http/x-response-get");
  lua_pop(state, 1);

  EXPECT_EQ(Chunk(piece), TCX_OK);  // a result already: nothing collected
  EXPECT_EQ(detector->collected().size(), 9000u);
  EXPECT_EQ(MainCalls(), 3);
  EXPECT_EQ(Decision(), "");
}

// The main script is loaded at the first chunk, not at construction, and only after the chunk has
// been collected.
TEST_F(ExtendableDetectorTest, TracesEachChunkAndWhatItCollected) {
  EXPECT_EQ(Chunk("abc"), TCX_FALSE);
  EXPECT_THAT(
      tracer->TextsAt(800),
      ElementsAre("extendable detector : size of chunk is [3] bytes",
                  "extendable detector : size of collected chunks is [3] bytes",
                  "extendable detector : script [text/x-vq-main] is loaded and ready to run"));
}

// With a threshold of 0 the nine bytes collected here are already enough to give up.
TEST_F(ExtendableDetectorTest, WithoutAThresholdTheFirstUndecidedChunkGivesUp) {
  SetThreshold(0);
  EXPECT_EQ(Chunk("undecided"), TCX_OK);
  EXPECT_TRUE(detector->gaveUp());
}

// finish turns the missing data into TCX_OK for its caller but does not invent a result.
TEST_F(ExtendableDetectorTest, NoContentAndNoAnswerIsNineAndFinishHidesIt) {
  EXPECT_EQ(detector->processChunk(nullptr, 0), TCX_NO_DATA);
  EXPECT_EQ(detector->finish(nullptr, 0), TCX_OK);
  EXPECT_FALSE(detector->hasResult());
}

// The mark arrives in the second chunk, yet the text handed over starts with the first. The second
// takeContent answers TCX_FALSE and leaves the caller's string untouched. The main script is
// unloaded once there is a decision.
TEST_F(ExtendableDetectorTest, AnAnalyserAnswerIsTheDecisionAndTheTextIsHandedOverOnce) {
  EXPECT_EQ(Chunk("<p>first "), TCX_FALSE);
  EXPECT_EQ(Chunk("@@a/one@@ rest"), TCX_OK);
  EXPECT_EQ(Decision(), "a/one");
  EXPECT_THAT(tracer->TextsAt(800), Contains("extendable detector : page content type [a/one]"));
  std::string out = "lost";
  EXPECT_EQ(detector->takeContent(&out), TCX_OK);
  EXPECT_EQ(out, "<p>first @@a/one@@ rest");
  EXPECT_EQ(detector->takeContent(&out), TCX_FALSE);
  EXPECT_EQ(out, "<p>first @@a/one@@ rest");
  EXPECT_FALSE(detector->mainExecutor().loaded());
}

// The main script names d/two, and d/two answers a/one, which is an analyser. The chain's script
// is unloaded afterwards too.
TEST_F(ExtendableDetectorTest, ADetectorInTheChainLeadsToTheAnalyser) {
  EXPECT_EQ(Chunk("@@d/two@@"), TCX_OK);
  EXPECT_EQ(Decision(), "a/one");
  EXPECT_FALSE(detector->chainExecutor().loaded());
}

// An id that cannot be found is dropped, not fatal. The next chunk therefore runs the main script
// again, over all the text collected so far.
TEST_F(ExtendableDetectorTest, AnUnknownIdIsTracedAndTheMainScriptRunsAgain) {
  EXPECT_EQ(Chunk("@@x/none@@"), TCX_FALSE);
  EXPECT_THAT(tracer->TextsAt(300),
              ElementsAre("extendable detector : failed to find script [x/none]"));
  EXPECT_EQ(Chunk("more"), TCX_FALSE);
  EXPECT_EQ(MainCalls(), 2);
}

// The first call runs the main script and drops its unknown id. The empty call runs it again,
// which makes two runs, and keeps the answer because there is no new content. The third call
// follows the kept answer, so the count stays at two.
TEST_F(ExtendableDetectorTest, AnAnswerWaitsForACallWithContent) {
  EXPECT_EQ(Chunk("@@x/none@@"), TCX_FALSE);
  EXPECT_EQ(detector->processChunk(nullptr, 0), TCX_FALSE);  // answered again, kept
  EXPECT_EQ(detector->mainExecutor().answer(), "x/none");
  EXPECT_EQ(MainCalls(), 2);
  EXPECT_EQ(Chunk("x"), TCX_FALSE);  // followed without running the main script
  EXPECT_EQ(MainCalls(), 2);
}

// A script of the wrong type is a failure, while an empty answer, a script error or an overlong
// chain just asks for more text. From d/c5 there are sixteen detectors up to d/c20, so a/one would
// be the seventeenth script and is where the chain stops.
TEST_F(ExtendableDetectorTest, ChainResults) {
  struct Case {
    const char* id;
    TCX_ERROR result;
    const char* trace;  // the last trace, "" for none of interest
  };
  const Case cases[] = {
      {"t/wrong", TCX_FAILED,
       "extendable detector : script [t/wrong] has wrong type [transformer]"},
      {"d/empty", TCX_FALSE, ""},
      {"d/fail", TCX_FALSE, ""},
      {"d/c7", TCX_OK, "extendable detector : page content type [a/one]"},
      // Fifteen detectors and the analyser: sixteen scripts, the bound.
      {"d/c6", TCX_OK, "extendable detector : page content type [a/one]"},
      {"d/c5", TCX_FALSE,
       "extendable detector : detector chain is longer than [16] scripts at [a/one]"},
      {"d/loop", TCX_FALSE,
       "extendable detector : detector chain is longer than [16] scripts at [d/loop]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // clear also sets the threshold back to 0. That does not make these cases give up: d/empty
    // still answers TCX_FALSE, since the main script did name a script to follow.
    detector->clear();
    Set(tarnex::tcx::WMC_CHUNK_TYPE, "http/x-response-get");
    tracer->Clear();
    EXPECT_EQ(Chunk(std::string("@@") + c.id + "@@"), c.result);
    if (*c.trace != '\0') {
      std::vector<std::string> lines = tracer->Texts();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.trace);
    }
  }
}

// An answer of nil from the main script fails the call, unlike an error in a chain script, which
// only asks for more. A database and state of its own are needed because the replacement has the
// same id as the fixture's main script.
TEST_F(ExtendableDetectorTest, TheMainScriptsFailureIsThree) {
  rzk::test::ScriptImageWriter writer;
  writer.Script(rzk::test::RegisteringScript("text/x-vq-main", "detector", "bad",
                                               "function bad() return nil end"));
  tarnex::tcx::ScriptDB other(dbTracer.shared);
  ASSERT_EQ(other.load(writer.Image().data(), writer.Image().size(), true), 0u);
  tarnex::tcx::StorageList list = {&other};
  lua_State* otherState = nullptr;
  ASSERT_EQ(tarnex::tcx::createLuaState(&otherState, &tracer.shared, &other, false), 0u);
  {
    // The inner scope ends the detector's life before its Lua state is closed below.
    ExtendableDetector failing(tracer.shared, &list, TCX_DB_SCRIPTS, otherState);
    EXPECT_EQ(failing.processChunk("x", 1), TCX_FAILED);
  }
  tarnex::tcx::closeLuaState(otherState);
}

// Nothing is collected without a database, so the text cannot grow towards a threshold either.
TEST_F(ExtendableDetectorTest, WithoutAScriptDatabaseMoreIsAlwaysWanted) {
  tarnex::tcx::StorageList none;
  ExtendableDetector bare(tracer.shared, &none, TCX_DB_SCRIPTS, state);
  EXPECT_EQ(bare.scriptDb(), nullptr);
  EXPECT_EQ(bare.processChunk("x", 1), TCX_FALSE);
  EXPECT_TRUE(bare.collected().empty());
}

// A later database replaces an earlier one of the same type, even though `second` has had nothing
// loaded into it.
TEST_F(ExtendableDetectorTest, TheLastScriptDatabaseOfTheTypeIsKept) {
  tarnex::tcx::ScriptDB second(dbTracer.shared);
  tarnex::tcx::StorageList two = {&db, &second};
  ExtendableDetector both(tracer.shared, &two, TCX_DB_SCRIPTS, state);
  EXPECT_EQ(both.scriptDb(), &second);
}

// The chunk is 5000 bytes over the bound. The part that fits is kept, the rest is cut off, and the
// call ends as a give-up, not as an error.
TEST_F(ExtendableDetectorTest, CollectingStopsAtItsBoundAsAtTheThreshold) {
  SetThreshold(std::uint32_t{64} << 20);
  EXPECT_EQ(Chunk(std::string(ExtendableDetector::kMaxCollectedSize + 5000, 'y')), TCX_OK);
  EXPECT_TRUE(detector->gaveUp());
  EXPECT_EQ(detector->collected().size(), ExtendableDetector::kMaxCollectedSize);
}

// The three settable ids are the ones the fixture sets: chunk type, URL and size threshold. Id 5
// is the decided type and can only be read. The sets succeed even with an empty record.
TEST_F(ExtendableDetectorTest, SettingsAndAnswersById) {
  Wmc record;
  EXPECT_EQ(detector->setProperty(nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(detector->getProperty(nullptr), TCX_INVALID_ARG);
  for (std::uint32_t id = 0; id <= 17; ++id) {
    record.id = id;
    const bool settable = id == 2 || id == 4 || id == 13;
    EXPECT_EQ(detector->setProperty(&record), settable ? TCX_OK : TCX_INVALID_ARG) << id;
    EXPECT_EQ(detector->getProperty(&record), id == 5 ? TCX_OK : TCX_INVALID_ARG) << id;
  }
  EXPECT_STREQ(detector->getName(), "extendable detector");
}

// clear discards the decision together with text that was not yet taken. The threshold goes back
// to 0 as well, so a detector that is used again needs its settings made anew.
TEST_F(ExtendableDetectorTest, ClearReturnsToTheConstructedState) {
  EXPECT_EQ(Chunk("@@a/one@@"), TCX_OK);
  EXPECT_EQ(detector->clear(), TCX_OK);
  EXPECT_FALSE(detector->hasResult());
  EXPECT_EQ(detector->sizeThreshold(), 0u);
  EXPECT_TRUE(detector->collected().empty());
  EXPECT_EQ(Decision(), "");
  std::string out = "kept";
  EXPECT_EQ(detector->takeContent(&out), TCX_FALSE);
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace rzk::test
