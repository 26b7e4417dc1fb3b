// The content strategy: its storages and Lua state, its components, the
// URL pass, the analyser's configuration and what each research level, call
// kind and phase runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/analyser/analyser.h"
#include "engine/core/db_record.h"
#include "engine/core/engine_record.h"
#include "engine/script/lua_state.h"
#include "engine/storage/script_db.h"
#include "engine/strategy/cat_strategy.h"
#include "tests/engine/content/pipeline_fakes.h"
#include "tests/support/content/content_harness.h"
#include "tests/support/content/content_pages.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using tarnex::tcx::CATStrategy;
using tarnex::tcx::StorageList;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Runs a CATStrategy over the harness's URL and script databases and judges it by three kinds of
// evidence: result codes, traces left in a recording tracer, and the ordered call log of a fake
// analyser. Tests get their strategy from the fixture's Make, which stores the storage list and
// clears the tracer before building it. The strategy is handed the addresses of the fixture's list
// and options, so a test can change options after Make and the next call works with the new
// values.
constexpr char kName[] = "categorization strategy";
// These two traces are the witnesses that the URL pass or the content analysis ran. They follow
// the strategy's own spelling, which has a space before the colon in the second but not in the
// first.
constexpr char kEnvTrace[] = "Strategy categorization strategy: environmental analysis";
constexpr char kContentTrace[] = "categorization strategy : content analysis on provided chunk";

// A CATStrategy whose maps the test can read and whose analyser it can
// replace with a fake.
class OpenCatStrategy final : public CATStrategy {
 public:
  using CATStrategy::CATStrategy;
  // Groups come in a fixed order, and entries follow the order of their map. An analyser is listed
  // with both its key and its own name, because the two differ: the key is "analyser", the name
  // "cat analyser".
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : detectors_) names.push_back("detector " + entry.first);
    for (const auto& entry : transformers_) names.push_back("transformer " + entry.first);
    for (const auto& entry : analysers_) {
      names.push_back("analyser " + entry.first + " (" + entry.second->getName() + ")");
    }
    return names;
  }
  // The map holds plain pointers, so the real analyser is deleted before its slot is overwritten.
  // The strategy's map then holds the fake, and the returned pointer is only borrowed, for
  // arranging settings and results.
  FakeAnalyser* UseFakeAnalyser(CallLog* log) {
    delete analysers_["analyser"];
    auto* fake = new FakeAnalyser(log);
    analysers_["analyser"] = fake;
    return fake;
  }
  // Clearing after the delete leaves no dangling pointer in the map, so a later lookup finds no
  // entry at all.
  void RemoveAnalyser() {
    delete analysers_["analyser"];
    analysers_.clear();
  }
};

// Gives each test its own databases, options and tracer, so settings changed by one test do not
// reach another.
class CatStrategyTest : public ::testing::Test {
 protected:
  // EXPECT is used because gtest's ASSERT macros cannot stand in a constructor. The two storage
  // pointers are borrowed from the harness's databases.
  CatStrategyTest() : harness(TestScriptsImage(RZK_TEST_SCRIPTS_DIR), tracer.shared) {
    EXPECT_TRUE(harness.ok());
    urls = harness.urlDb()->storage;
    scripts = harness.scriptDb()->storage;
  }

  // The strategy gets the address of the member list, not a list of its own, so a further Make in
  // the same test also changes what an earlier strategy points at. The tracer is cleared before
  // construction, which keeps the constructor's own traces readable. Options are left as the test
  // last set them.
  std::unique_ptr<OpenCatStrategy> Make(StorageList list) {
    storages = std::move(list);
    tracer->Clear();
    return std::make_unique<OpenCatStrategy>(harness.engine(), &storages, &options, nullptr,
                                             nullptr, kName);
  }
  bool Traced(const std::string& text) const { return tracer->Has(text); }

  // Declaration order matters here: the harness is constructed with this tracer, so the tracer
  // must come first, and it is then destroyed last.
  rzk::test::SharedRecordingTracer tracer;
  ContentHarness harness;
  tarnex::tcx::TStorage* urls = nullptr;
  tarnex::tcx::TStorage* scripts = nullptr;
  StorageList storages;
  // configureAnalyser sends the first value, the assign threshold, as setting 16, the second as 15
  // and the third, the research level, as 17.
  tcx_options options{95, 1, 3, 2};
};

// Both kinds of database are needed, in either order. Two script databases do not make up for a
// missing URL database.
TEST_F(CatStrategyTest, InitWantsAUrlAndAScriptDatabase) {
  tarnex::tcx::ScriptDB second(ml::SharedTracer{});
  struct Case {
    const char* name;
    StorageList list;
    TCX_ERROR init;
  };
  const Case cases[] = {
      {"none", {}, TCX_STORAGE_MISSING},
      {"urls only", {urls}, TCX_STORAGE_MISSING},
      {"scripts only", {scripts}, TCX_STORAGE_MISSING},
      {"two script databases", {scripts, &second}, TCX_STORAGE_MISSING},
      {"urls and scripts", {urls, scripts}, TCX_OK},
      {"scripts and urls", {scripts, urls}, TCX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Make(c.list)->init(), c.init);
  }
}

// With several script databases the first in the list wins, here the empty `second`. The
// extendable detector chooses the other way round and keeps the last one.
TEST_F(CatStrategyTest, TheLuaStateIsMadeOverTheFirstScriptDatabase) {
  tarnex::tcx::ScriptDB second(ml::SharedTracer{});
  auto strategy = Make({urls, &second, scripts});
  ASSERT_NE(strategy->luaState(), nullptr);
  EXPECT_EQ(tarnex::tcx::getLuaScriptDB(strategy->luaState()), &second);
  // Without a script database there is no Lua state. This Make also replaces the list behind the
  // first strategy, which is why that one is checked before.
  EXPECT_EQ(Make({urls})->luaState(), nullptr);
}

// Looks at the maps straight after construction, without init, so the components must already be
// there by then.
TEST_F(CatStrategyTest, HoldsItsFourComponents) {
  auto strategy = Make({urls, scripts});
  EXPECT_THAT(strategy->Names(),
              ElementsAre("detector extendable", "detector http", "transformer charset_in",
                          "analyser analyser (cat analyser)"));
  EXPECT_EQ(strategy->getDetectionSizeThreshold(), 8192u);
  EXPECT_TRUE(Traced("Factory creates cat analyser"));
}

// The name is matched exactly: other case, a trailing blank, an empty string and null all give
// null, and the named refusals leave no trace either.
TEST_F(CatStrategyTest, OnlyTheNameCatMakesTheAnalyser) {
  for (const char* name : {"CAT", "Cat", "cat ", "wblist", "", "analyser"}) {
    tracer->Clear();
    EXPECT_EQ(tarnex::tcx::createCATAnalyser(harness.engine(), &storages, nullptr, nullptr,
                                             &options, name, nullptr),
              nullptr)
        << name;
    EXPECT_TRUE(tracer->Texts().empty()) << name;
  }
  EXPECT_EQ(tarnex::tcx::createCATAnalyser(harness.engine(), &storages, nullptr, nullptr, &options,
                                           nullptr, nullptr),
            nullptr);
  // The factory hands ownership to the caller, so the result goes straight into a unique_ptr.
  std::unique_ptr<tarnex::tcx::TCXAnalyser> made(tarnex::tcx::createCATAnalyser(
      harness.engine(), &storages, nullptr, nullptr, &options, "cat", nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getName(), "cat analyser");
}

// What one call runs and answers, by research level, kind and phase.
struct Call {
  int level;
  // 0 is a URL call and 1 a content call; 2 stands for any kind that is neither.
  int kind;
  int phase;
  bool url;
  TCX_ERROR result;
  // False is checked as strictly as true: the trace of the pass must then be absent.
  bool urlPass;
  bool content;
};

// gtest builds a new fixture for each row, so no trace or option carries over from the row before.
class ResearchTableTest : public CatStrategyTest, public ::testing::WithParamInterface<Call> {};

// The level is set after Make and still takes effect, because the strategy holds the address of
// the options. Only content calls carry data; the other kinds pass null and size 0.
TEST_P(ResearchTableTest, RunsWhatTheLevelKindAndPhaseAsk) {
  const Call& call = GetParam();
  auto strategy = Make({urls, scripts});
  options.researchLevel = static_cast<std::uint32_t>(call.level);
  const std::string body = RussianPageUtf8();
  const std::string data = ResponseHeader("text/html; charset=utf-8", body.size()) + body;
  // Starts at 0 so that the 5 expected below proves the call wrote it, in failing rows and for
  // unknown kinds too.
  std::uint32_t verdict = 0;
  const TCX_ERROR result = strategy->process(
      call.url ? "http://site.example/" : nullptr, call.kind,
      call.kind == 1 ? data.data() : nullptr,
      call.kind == 1 ? static_cast<std::uint32_t>(data.size()) : 0, call.phase, &verdict, nullptr);
  EXPECT_EQ(result, call.result);
  EXPECT_EQ(verdict, 5u);
  EXPECT_TRUE(Traced("categorization strategy: analysis"));
  EXPECT_EQ(Traced(kEnvTrace), call.urlPass);
  EXPECT_EQ(Traced(kContentTrace), call.content);
}

// Answer to a kind other than 0 and 1 from level 2 up; at level 1 such a call gets TCX_FALSE
// instead. It is cast from a plain number because it is compared as a TCX_ERROR.
constexpr TCX_ERROR kOtherKind = static_cast<TCX_ERROR>(-1);

// In these rows the URL pass runs only for kind 0 with a URL and phase CHUNK_NONE or CHUNK_FIRST.
// Level 1 returns the pass's own TCX_OK, while levels 2 to 4 run the same pass and answer
// TCX_FALSE.
INSTANTIATE_TEST_SUITE_P(LevelKindPhase, ResearchTableTest,
                         ::testing::Values(
                             // level 1: the URL pass's own answer; no content.
                             Call{1, 0, CHUNK_NONE, true, TCX_OK, true, false},
                             Call{1, 0, CHUNK_FIRST, true, TCX_OK, true, false},
                             Call{1, 0, CHUNK_NEXT, true, TCX_FALSE, false, false},
                             Call{1, 0, CHUNK_NONE, false, TCX_FALSE, false, false},
                             Call{1, 1, CHUNK_FIRST, true, TCX_FALSE, false, false},
                             Call{1, 2, CHUNK_NONE, true, TCX_FALSE, false, false},
                             Call{0, 0, CHUNK_NONE, true, TCX_OK, true, false},
                             // levels 2 to 4: a URL call wants content; a content call is analysed.
                             Call{2, 0, CHUNK_NONE, true, TCX_FALSE, true, false},
                             Call{2, 0, CHUNK_FIRST, true, TCX_FALSE, true, false},
                             Call{2, 0, CHUNK_NEXT, true, TCX_FALSE, false, false},
                             Call{2, 0, CHUNK_LAST, true, TCX_FALSE, false, false},
                             Call{2, 1, CHUNK_FIRST, true, TCX_OK, false, true},
                             Call{2, 2, CHUNK_NONE, true, kOtherKind, false, false},
                             Call{3, 0, CHUNK_NONE, true, TCX_FALSE, true, false},
                             Call{3, 0, CHUNK_NONE, false, TCX_FALSE, false, false},
                             Call{3, 1, CHUNK_FIRST, false, TCX_OK, false, true},
                             Call{3, 1, CHUNK_NEXT, false, TCX_FAILED, false,
                                  true},  // no first chunk,
                             Call{3, 2, CHUNK_FIRST, false, kOtherKind, false, false},
                             Call{4, 0, CHUNK_FIRST, true, TCX_FALSE, true, false},
                             Call{4, 1, CHUNK_FIRST, true, TCX_OK, false, true}));

// The same refusal of setting 16 happens at both levels, as the trace shows. Level 1 returns the
// pass's TCX_FAILED; level 3 answers TCX_FALSE as for any URL call. Make clears the tracer, so the
// second round cannot pass on the first round's trace.
TEST_F(CatStrategyTest, AFailedUrlPassIsSeenOnlyAtLevelOne) {
  for (std::uint32_t level : {1u, 3u}) {
    auto strategy = Make({urls});  // no scripts: the analyser refuses its settings
    options.researchLevel = level;
    std::uint32_t verdict = 0;
    EXPECT_EQ(
        strategy->process("http://site.example/", 0, nullptr, 0, CHUNK_NONE, &verdict, nullptr),
        level == 1 ? TCX_FAILED : TCX_FALSE);
    EXPECT_TRUE(Traced("categorization strategy : failed to set ext analyser wmc [16]"));
  }
}

// The order is threshold first, then the environment script, then the skip flag, since the flag is
// read as an outcome of the script. The threshold is the 77 set after Make.
TEST_F(CatStrategyTest, TheUrlPassSetsTheThresholdAndReadsSkipChunks) {
  auto strategy = Make({urls, scripts});
  CallLog log;
  FakeAnalyser* analyser = strategy->UseFakeAnalyser(&log);
  options.assignThreshold = 77;
  analyser->settings.flags[tarnex::tcx::WMC_SKIP_CHUNKS] = 1;
  EXPECT_EQ(strategy->analyseEnvironment("http://site.example/"), TCX_OK);
  EXPECT_THAT(log.calls, ElementsAre("analyser: set 16 77", "analyser: env http://site.example/",
                                     "analyser: get 14"));
  EXPECT_TRUE(strategy->skipChunks());

  // A skipping URL pass makes the first content chunk answer 9.
  tracer->Clear();
  const std::string data = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>";
  std::uint32_t verdict = 0;
  // No URL is given here, so the skip decision must have been kept by the strategy since
  // analyseEnvironment.
  EXPECT_EQ(strategy->process(nullptr, 1, data.data(), static_cast<std::uint32_t>(data.size()),
                              CHUNK_FIRST, &verdict, nullptr),
            TCX_NO_DATA);
  EXPECT_TRUE(Traced("categorization strategy : skipping all chunks"));
}

// Each case breaks one of the three steps of the URL pass. A refused setting or an unreadable flag
// becomes TCX_FAILED with the setting's id in the trace, whereas the script's own result is handed
// through unchanged.
TEST_F(CatStrategyTest, UrlPassRefusalsAndFailures) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, which keeps the table a
    // simple aggregate.
    void (*arrange)(FakeAnalyser&);
    TCX_ERROR result;
    const char* trace;
  };
  const Case cases[] = {
      {"threshold refused", [](FakeAnalyser& a) { a.settings.refuseSet = 16; }, TCX_FAILED,
       "categorization strategy : failed to set ext analyser wmc [16]"},
      {"script failed", [](FakeAnalyser& a) { a.environmentResult = TCX_NO_DATA; }, TCX_NO_DATA,
       nullptr},
      {"skip chunks unreadable", [](FakeAnalyser& a) { a.settings.refuseGet = 14; }, TCX_FAILED,
       "categorization strategy : failed to get analyser wmc [14]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto strategy = Make({urls, scripts});
    CallLog log;
    c.arrange(*strategy->UseFakeAnalyser(&log));
    EXPECT_EQ(strategy->analyseEnvironment("http://site.example/"), c.result);
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace));
    }
  }
  auto strategy = Make({urls, scripts});
  // With no analyser in the map, the URL pass and the configuration both answer TCX_FAILED.
  strategy->RemoveAnalyser();
  EXPECT_EQ(strategy->analyseEnvironment("http://site.example/"), TCX_FAILED);
  EXPECT_TRUE(Traced("categorization strategy : failed to get analyser"));
  EXPECT_EQ(strategy->configureAnalyser("x"), TCX_FAILED);
}

// With options {60, 0, 4, 2} the analyser gets 15 = 0, 16 = 60, 17 = 4 and last the URL as setting
// 13. A null URL drops only that last step and still counts as success.
TEST_F(CatStrategyTest, TheAnalyserIsConfiguredFromTheSessionsOptionsInOrder) {
  auto strategy = Make({urls, scripts});
  CallLog log;
  strategy->UseFakeAnalyser(&log);
  options = {60, 0, 4, 2};
  EXPECT_EQ(strategy->configureAnalyser("http://site.example/"), TCX_OK);
  EXPECT_THAT(log.calls,
              ElementsAre("analyser: set 15 0", "analyser: set 16 60", "analyser: set 17 4",
                          "analyser: set 13 http://site.example/"));
  log.calls.clear();
  EXPECT_EQ(strategy->configureAnalyser(nullptr), TCX_OK);
  EXPECT_THAT(log.calls,
              ElementsAre("analyser: set 15 0", "analyser: set 16 60", "analyser: set 17 4"));
}

// Configuration stops at the first refusal. Refusing 16, for example, logs the calls for 15 and 16
// and leaves out 17 and 13, so the last logged call is the refused one. The trace says "cat" for
// 13 and 15, "ext" for 16 and 17.
TEST_F(CatStrategyTest, TheFirstRefusedConfigurationIsTracedByItsKind) {
  struct Case {
    std::uint32_t id;
    const char* trace;
  };
  for (const Case& c :
       {Case{15, "categorization strategy : failed to set cat analyser wmc [15]"},
        Case{16, "categorization strategy : failed to set ext analyser wmc [16]"},
        Case{17, "categorization strategy : failed to set ext analyser wmc [17]"},
        Case{13, "categorization strategy : failed to set cat analyser wmc [13]"}}) {
    SCOPED_TRACE(c.id);
    auto strategy = Make({urls, scripts});
    CallLog log;
    strategy->UseFakeAnalyser(&log)->settings.refuseSet = c.id;
    EXPECT_EQ(strategy->configureAnalyser("http://site.example/"), TCX_FAILED);
    // rfind with position 0 is a starts-with test; the value sent after the id does not matter
    // here.
    EXPECT_EQ(log.calls.back().rfind("analyser: set " + std::to_string(c.id), 0), 0u);
    EXPECT_EQ(tracer->TextsAt(800).back(), c.trace);
  }
}

TEST_F(CatStrategyTest, DestructionClosesTheStateAndTracesTheBase) {
  auto strategy = Make({urls, scripts});
  // Destroyed by hand while the fixture's tracer still lives, so that the destructor's trace can
  // be read.
  strategy.reset();
  EXPECT_TRUE(Traced("Base destructor for strategy categorization strategy"));
}

}  // namespace
}  // namespace rzk::test
