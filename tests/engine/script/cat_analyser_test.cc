// The scripted content analyser over the packed test scripts: the URL pass,
// chunk steps and offsets, the reporting rules and the settings.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/analyser/cat_analyser.h"
#include "engine/session/session_record.h"
#include "engine/storage/script_db.h"
#include "tests/engine/script/lua_fixture.h"
#include "tests/support/engine/event_recorder.h"

namespace rzk::test {
namespace {

using tarnex::tcx::CATAnalyser;
using tarnex::tcx::ScriptDB;
using tarnex::tcx::StorageList;
using tarnex::tcx::Wmc;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kTextAnalyser[] = "text/x-cat-text-analyser";

// Reads in binary mode so the image bytes arrive unchanged. A file that cannot be opened gives an
// empty string rather than an error, so callers have to check for that.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers a programmed sequence, then 1.
struct AnswerSequence {
  // Static so that it fits the C-style callback; the object itself travels in the context pointer.
  // The event is recorded first and the recorder's own answer is dropped in favour of the
  // programmed one.
  static int Callback(void* context, std::uint32_t kind, tcx_event* event) {
    auto* self = static_cast<AnswerSequence*>(context);
    self->recorder.Callback(&self->recorder, kind, event);
    if (self->answers.empty()) return 1;
    const int answer = self->answers.front();
    self->answers.erase(self->answers.begin());
    return answer;
  }
  EventRecorder recorder;
  std::vector<int> answers;
};

// Fixture with the packed test scripts loaded into a database, a Lua state over that database and
// one analyser reporting to the events recorder. Tests that need another callback or storage list
// build a second analyser with MakeAnalyser on the same Lua state.
class CatAnalyserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string image = ReadFile(RZK_TEST_SCRIPTS_IMAGE);
    // Catches a missing or unreadable image here, before it shows up as a confusing load error.
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(db.load(image.data(), image.size(), true), 0u);
    storages = {&db};
    lua = std::make_unique<LuaFixture>(&db);
    analyser = MakeAnalyser(&EventRecorder::Callback, &events);
  }

  // With no list given the analyser uses the fixture's storages. The list and the callback context
  // are handed over as plain pointers, so a test that passes its own must declare them before the
  // analyser.
  std::unique_ptr<CATAnalyser> MakeAnalyser(tcx_session_event_callback callback, void* context,
                                            StorageList* list = nullptr) {
    return std::make_unique<CATAnalyser>(lua->tracer.shared, list ? list : &storages, callback,
                                         context, lua->state);
  }

  // These setters start from a fresh record and fill only the id and the one value field that the
  // setting uses.
  static TCX_ERROR SetText(CATAnalyser& a, std::uint32_t id, const std::string& text) {
    Wmc record;
    record.id = id;
    record.text = text;
    return a.setProperty(&record);
  }
  static TCX_ERROR SetNumber(CATAnalyser& a, std::uint32_t id, std::uint32_t number) {
    Wmc record;
    record.id = id;
    record.number = number;
    return a.setProperty(&record);
  }
  static TCX_ERROR SetFlag(CATAnalyser& a, std::uint32_t id, bool flag) {
    Wmc record;
    record.id = id;
    record.flag = flag ? 1 : 0;
    return a.setProperty(&record);
  }
  static bool SkipChunks(CATAnalyser& a) {
    Wmc record;
    record.id = tarnex::tcx::WMC_SKIP_CHUNKS;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(a.getProperty(&record), 0u);
    return record.flag != 0;
  }

  // What the strategy sets before each chunk.
  void Configure(CATAnalyser& a, bool asap, std::uint32_t threshold = 95,
                 const char* script = kTextAnalyser) {
    // A failed ASSERT in this helper only leaves the helper; the failure is recorded, but the
    // calling test carries on.
    ASSERT_EQ(SetText(a, tarnex::tcx::WMC_SCRIPT_ID, script), 0u);
    ASSERT_EQ(SetNumber(a, tarnex::tcx::WMC_CONTENT_LENGTH, 1000), 0u);
    ASSERT_EQ(SetText(a, tarnex::tcx::WMC_CHUNK_TYPE, "http/x-response-get"), 0u);
    ASSERT_EQ(SetText(a, tarnex::tcx::WMC_URL, "http://u/"), 0u);
    ASSERT_EQ(SetFlag(a, tarnex::tcx::WMC_ASAP, asap), 0u);
    ASSERT_EQ(SetNumber(a, tarnex::tcx::WMC_ASSIGN_THRESHOLD, threshold), 0u);
    ASSERT_EQ(SetNumber(a, tarnex::tcx::WMC_RESEARCH_LEVEL, 3), 0u);
  }

  // The phase defaults to CHUNK_NEXT, so tests name it only for the first and last chunk of a
  // response.
  TCX_ERROR Chunk(CATAnalyser& a, const std::string& text, std::uint32_t phase = CHUNK_NEXT) {
    return a.processChunk(text.data(), text.size(), &context, phase);
  }

  // The test scripts append to this Lua global; it shows which script ran and with what arguments.
  std::vector<std::string> Log() { return lua->GetStrings("tcx_test_log"); }

  // Declaration order matters from here to the analyser: members are destroyed in reverse, so the
  // analyser goes before the Lua state, recorder, storage list and database it was given pointers
  // to.
  SharedRecordingTracer dbTracer;
  ScriptDB db{dbTracer.shared};
  StorageList storages;
  std::unique_ptr<LuaFixture> lua;
  EventRecorder events;
  tarnex::tcx::PropertyList context;
  std::unique_ptr<CATAnalyser> analyser;
};

TEST_F(CatAnalyserTest, UrlPassReportsRecordsAtTheThresholdAndEmptiesTheTable) {
  ASSERT_EQ(SetNumber(*analyser, tarnex::tcx::WMC_ASSIGN_THRESHOLD, 95), 0u);
  // Each tcxcat value reads category:weight:reason. With the threshold at 95, the weights 100 and
  // 95 are reported and 94 is not, so the limit itself counts as reached.
  const std::string url = "http://x/?tcxcat=3:100:1&tcxcat=5:94:1&tcxcat=7:95:4";
  ASSERT_EQ(analyser->analyseEnvironment(url.c_str()), 0u);
  EXPECT_THAT(events.Described(), ElementsAre("3/100/1", "7/95/4"));
  EXPECT_TRUE(analyser->results().empty());
  EXPECT_TRUE(lua->tracer->Has("DB Category Detected for Url [" + url + "]: [3]"));
  EXPECT_THAT(Log(), ElementsAre("cat_env " + url, "cat_env clear"));
  // The environment script stays loaded: the next pass does not run its
  // chunk again, and the reported set is not consulted.
  ASSERT_EQ(analyser->analyseEnvironment(url.c_str()), 0u);
  // The recorder is not emptied between passes, so the list holds both passes, two events each.
  EXPECT_THAT(events.Described(), ElementsAre("3/100/1", "7/95/4", "3/100/1", "7/95/4"));
  EXPECT_TRUE(analyser->environmentExecutor().loaded());
  // The events carry three 32-bit values.
  for (const RecordedEvent& event : events.events()) {
    EXPECT_EQ(event.kind, static_cast<std::uint32_t>(TCX_EVENT_CATEGORY));
    EXPECT_EQ(event.categorySize, 4);
    EXPECT_EQ(event.weightSize, 4);
    EXPECT_EQ(event.reasonSize, 4);
  }
}

TEST_F(CatAnalyserTest, UrlPassWithoutCallbackKeepsTheRecordsForTheFinalPass) {
  auto silent = MakeAnalyser(nullptr, nullptr);
  ASSERT_EQ(silent->analyseEnvironment("http://x/?tcxcat=2:99:1"), 0u);
  // The result table is indexed by category number: a single record for category 2 makes it three
  // entries long, with the weight in slot 2.
  ASSERT_EQ(silent->results().size(), 3u);
  EXPECT_EQ(silent->results()[2].weight, 99u);
  EXPECT_EQ(silent->clear(), 0u);
  EXPECT_TRUE(silent->results().empty());
}

TEST_F(CatAnalyserTest, AsapReasonTwoGoesOutOnceOtherReasonsEveryPass) {
  Configure(*analyser, true);
  // Category 3 has reason 2 and goes out with the first chunk only. Category 4 has reason 1 and is
  // repeated after each of the three chunks. Category 5 stays silent because 94 is under the
  // threshold of 95.
  ASSERT_EQ(Chunk(*analyser, "add 3 96 2\nadd 4 96 1\nadd 5 94 1\n", CHUNK_FIRST), 0u);
  ASSERT_EQ(Chunk(*analyser, "x\n"), 0u);
  ASSERT_EQ(Chunk(*analyser, "y\n", CHUNK_LAST), 0u);
  EXPECT_THAT(events.Described(), ElementsAre("3/96/2", "4/96/1", "4/96/1", "4/96/1"));
  EXPECT_TRUE(lua->tracer->Has("Heuristic Category Detected: [3], reason [2]"));
  EXPECT_EQ(analyser->clear(), 0u);
  // The final pass repeats category 4 once more, while category 3 still counts as reported from
  // the first chunk.
  EXPECT_THAT(events.Described(), ElementsAre("3/96/2", "4/96/1", "4/96/1", "4/96/1", "4/96/1"));
}

TEST_F(CatAnalyserTest, WithoutAsapOnlyTheFinalPassReportsAndSkipsReasonFour) {
  Configure(*analyser, false);
  // Weights for the same category add up across chunks: category 1 gets 100 here and 5 from the
  // last chunk, hence 105 in the final pass. Category 2 sits exactly on the threshold and passes,
  // 3 is dropped for its reason 4, and 4 falls short with 90.
  ASSERT_EQ(Chunk(*analyser, "add 1 100 1\nadd 2 95 2\nadd 3 99 4\nadd 4 90 2\n", CHUNK_FIRST), 0u);
  ASSERT_EQ(Chunk(*analyser, "add 1 5 1\n", CHUNK_LAST), 0u);
  // Without the ASAP flag, even weights that already reach the threshold wait for clear().
  EXPECT_THAT(events.Described(), IsEmpty());
  EXPECT_EQ(analyser->clear(), 0u);
  EXPECT_THAT(events.Described(), ElementsAre("1/105/1", "2/95/2"));
}

TEST_F(CatAnalyserTest, ReasonFourOnlyInAsapPasses) {
  Configure(*analyser, true);
  ASSERT_EQ(Chunk(*analyser, "add 6 97 4\n", CHUNK_FIRST), 0u);
  ASSERT_EQ(Chunk(*analyser, "\n"), 0u);
  EXPECT_THAT(events.Described(), ElementsAre("6/97/4", "6/97/4"));
  // The final pass adds nothing for reason 4, so the list keeps the two events from the chunks.
  analyser->clear();
  EXPECT_THAT(events.Described(), ElementsAre("6/97/4", "6/97/4"));
}

TEST_F(CatAnalyserTest, TheLastEventDecidesSkipChunks) {
  AnswerSequence sequence;
  auto a = MakeAnalyser(&AnswerSequence::Callback, &sequence);
  Configure(*a, true);
  // Two records mean two events, answered 1 and then 0. The later 0 wins and turns skipping on;
  // the next chunk swaps the answers and turns it off again, so one 0 along the way is not enough.
  sequence.answers = {1, 0};
  ASSERT_EQ(Chunk(*a, "add 1 99 1\nadd 2 99 1\n", CHUNK_FIRST), 0u);
  EXPECT_TRUE(SkipChunks(*a));
  EXPECT_TRUE(lua->tracer->Has("cat analyser : skip chunks [1]"));
  sequence.answers = {0, 1};
  ASSERT_EQ(Chunk(*a, "\n"), 0u);
  EXPECT_FALSE(SkipChunks(*a));
  // The URL pass sets it the same way (records 1 and 2 are still there,
  // then 9); the final pass clears it.
  sequence.answers = {1, 1, 0};
  ASSERT_EQ(a->analyseEnvironment("http://x/?tcxcat=9:100:1"), 0u);
  EXPECT_TRUE(SkipChunks(*a));
  a->clear();
  EXPECT_FALSE(SkipChunks(*a));
}

TEST_F(CatAnalyserTest, OffsetsDropConsumedText) {
  Configure(*analyser, false);
  // One record serves for all the queries: the id selects the setting, and each getProperty call
  // overwrites the flag and number.
  Wmc flush;
  flush.id = tarnex::tcx::WMC_FLUSH;
  // 8 bytes pending, the script consumes 5.
  ASSERT_EQ(Chunk(*analyser, "eat 5\nab", CHUNK_FIRST), 0u);
  // 5 of the 8 bytes, "eat 5", are gone. The line feed after them was not part of the count and
  // stays pending.
  EXPECT_EQ(analyser->pendingText(), "\nab");
  ASSERT_EQ(analyser->getProperty(&flush), 0u);
  EXPECT_EQ(flush.flag, 1);
  EXPECT_EQ(flush.number, 5u);
  EXPECT_TRUE(lua->tracer->Has("cat analyser : flush [1] length [5]"));
  EXPECT_TRUE(lua->tracer->Has("cat analyser : script res is [0] offset is [5]"));
  // The pending line feed ends an empty line, then no complete line: nothing
  // consumed, no flush.
  ASSERT_EQ(Chunk(*analyser, "cd"), 0u);
  EXPECT_EQ(analyser->pendingText(), "abcd");
  ASSERT_EQ(Chunk(*analyser, "ef"), 0u);
  EXPECT_EQ(analyser->pendingText(), "abcdef");
  ASSERT_EQ(analyser->getProperty(&flush), 0u);
  EXPECT_EQ(flush.flag, 0);
  EXPECT_EQ(flush.number, 0u);
  // Consuming more than is pending raises.
  analyser->clear();
  // clear() forgets the script id, so the analyser has to be configured again before another
  // script can run.
  Configure(*analyser, false);
  // The text holds 8 bytes and the script claims 9. The exception leaves processChunk instead of
  // being turned into an error code.
  EXPECT_THROW(Chunk(*analyser, "eat 9\nab", CHUNK_FIRST), std::out_of_range);
}

TEST_F(CatAnalyserTest, AfterWorkDoneChunksAreOnlyCounted) {
  Configure(*analyser, false);
  // "done" and its line feed are consumed, which leaves the 3 bytes "abc" pending when the work is
  // declared done.
  ASSERT_EQ(Chunk(*analyser, "done\nabc", CHUNK_FIRST), 0u);
  EXPECT_TRUE(analyser->workDone());
  EXPECT_EQ(analyser->pendingText(), "abc");
  // Emptied so that the check below can only see entries written by the next chunk.
  ASSERT_EQ(lua->Run("tcx_test_log = {}"), "");
  ASSERT_EQ(Chunk(*analyser, std::string(100, 'z')), 0u);
  EXPECT_TRUE(analyser->flushed());
  // The 3 bytes left over from the first chunk plus the 100 new ones; both are dropped without
  // being analysed.
  EXPECT_EQ(analyser->flushedBytes(), 103u);
  EXPECT_TRUE(analyser->pendingText().empty());
  EXPECT_THAT(Log(), IsEmpty());  // no script ran
  analyser->clear();
  EXPECT_FALSE(analyser->workDone());
}

TEST_F(CatAnalyserTest, ChunkScriptSeesTheSettings) {
  Configure(*analyser, true);
  ASSERT_EQ(Chunk(*analyser, "x\n", CHUNK_FIRST), 0u);
  ASSERT_EQ(Chunk(*analyser, "", CHUNK_LAST), 0u);
  // The first number follows the text handed over, 2 bytes and then none. "integer:3" shows that
  // the research level reaches Lua as an integer and not a float, "true" is the ASAP flag, and the
  // number before the URL goes from 2 to 4 between the first and the last chunk.
  EXPECT_THAT(Log(), ElementsAre("cat_text 2 integer:3 true 2 http://u/",
                                 "cat_text 0 integer:3 true 4 http://u/"));
  analyser->clear();
  EXPECT_THAT(Log(), Contains("cat_text clear"));
}

TEST_F(CatAnalyserTest, ScriptIdIsTakenOncePerResponse) {
  ASSERT_EQ(SetText(*analyser, tarnex::tcx::WMC_SCRIPT_ID, kTextAnalyser), 0u);
  // A second id is accepted with 0 but ignored, so the caller gets no sign that the first one
  // stays in force.
  ASSERT_EQ(SetText(*analyser, tarnex::tcx::WMC_SCRIPT_ID, "text/x-cat-html-analyser"), 0u);
  EXPECT_EQ(analyser->chunkScriptId(), kTextAnalyser);
  EXPECT_EQ(analyser->chunkExecutor().scriptId(), kTextAnalyser);
  // The final pass forgets it and unloads both scripts.
  ASSERT_EQ(analyser->analyseEnvironment("http://x/"), 0u);
  analyser->clear();
  EXPECT_TRUE(analyser->chunkScriptId().empty());
  EXPECT_FALSE(analyser->chunkExecutor().loaded());
  EXPECT_FALSE(analyser->environmentExecutor().loaded());
  ASSERT_EQ(SetText(*analyser, tarnex::tcx::WMC_SCRIPT_ID, "text/x-cat-html-analyser"), 0u);
  EXPECT_EQ(analyser->chunkExecutor().scriptId(), "text/x-cat-html-analyser");
  // An id the database does not hold: 3, and it still counts as set.
  analyser->clear();
  EXPECT_EQ(SetText(*analyser, tarnex::tcx::WMC_SCRIPT_ID, "text/x-missing"), 3u);
  // Answers 0 although nothing gets loaded: the missing id already took this response's one slot.
  EXPECT_EQ(SetText(*analyser, tarnex::tcx::WMC_SCRIPT_ID, kTextAnalyser), 0u);
  EXPECT_FALSE(analyser->chunkExecutor().loaded());
}

TEST_F(CatAnalyserTest, ChunksWithoutScriptOrWithAFailingScript) {
  // No chunk script: 0, the text keeps growing.
  ASSERT_EQ(Chunk(*analyser, "ab", CHUNK_FIRST), 0u);
  ASSERT_EQ(Chunk(*analyser, "cd"), 0u);
  EXPECT_EQ(analyser->pendingText(), "abcd");
  EXPECT_TRUE(lua->tracer->Has("cat analyser : not enough data for scripted analysis"));
  // A failing script: its code, the chunk kept.
  analyser->clear();
  Configure(*analyser, true);
  // The script's error code 3 comes back from processChunk unchanged.
  EXPECT_EQ(Chunk(*analyser, "fail\n", CHUNK_FIRST), 3u);
  EXPECT_EQ(analyser->pendingText(), "fail\n");
  EXPECT_TRUE(lua->tracer->Has("cat analyser : cannot perform scripted analysis, err code [3]"));
}

TEST_F(CatAnalyserTest, SettingsAnswers) {
  Wmc record;
  EXPECT_EQ(analyser->setProperty(nullptr), 5u);
  EXPECT_EQ(analyser->getProperty(nullptr), 5u);
  // Skip-chunks can be read but not set; the script id and URL below are the reverse, settable but
  // not readable. Both directions answer 5, the same code as for a null record.
  EXPECT_EQ(SetFlag(*analyser, tarnex::tcx::WMC_SKIP_CHUNKS, true), 5u);
  EXPECT_EQ(SetText(*analyser, tarnex::tcx::WMC_CONTENT_TYPE, "x"), 5u);
  record.id = tarnex::tcx::WMC_SCRIPT_ID;
  EXPECT_EQ(analyser->getProperty(&record), 5u);
  record.id = tarnex::tcx::WMC_URL;
  EXPECT_EQ(analyser->getProperty(&record), 5u);
  EXPECT_STREQ(analyser->getName(), "cat analyser");
  EXPECT_EQ(analyser->getKind(), 2);
  tarnex::tcx::CatTable table;
  EXPECT_EQ(analyser->analyseUrl("http://x/", table), 15u);
}

TEST_F(CatAnalyserTest, WithoutScriptDatabaseOrLuaState) {
  // Declared before the analyser that points to it, so it is destroyed after it.
  StorageList none;
  auto noDb = MakeAnalyser(&EventRecorder::Callback, &events, &none);
  EXPECT_EQ(noDb->analyseEnvironment("http://x/"), 3u);
  // Without a database these ids answer 3 whatever they hold, and id 0 does so too. Content length
  // and chunk type below are still accepted.
  for (std::uint32_t id : {12u, 13u, 14u, 15u, 16u, 17u, 0u}) {
    EXPECT_EQ(SetNumber(*noDb, id, 1), 3u) << id;
  }
  EXPECT_EQ(SetNumber(*noDb, tarnex::tcx::WMC_CONTENT_LENGTH, 1), 0u);
  EXPECT_EQ(SetText(*noDb, tarnex::tcx::WMC_CHUNK_TYPE, "t"), 0u);
  EXPECT_EQ(noDb->processChunk("ab", 2, nullptr, CHUNK_FIRST), 0u);
  EXPECT_EQ(noDb->clear(), 0u);

  // Here the database is present and only the Lua state is null, yet the answers match: 3 for the
  // setting and the URL pass, 0 for chunks and the final pass.
  CATAnalyser noState(lua->tracer.shared, &storages, &EventRecorder::Callback, &events, nullptr);
  EXPECT_EQ(SetNumber(noState, tarnex::tcx::WMC_ASSIGN_THRESHOLD, 95), 3u);
  EXPECT_EQ(noState.analyseEnvironment("http://x/"), 3u);
  EXPECT_EQ(noState.processChunk("ab", 2, nullptr, CHUNK_FIRST), 0u);
  EXPECT_EQ(noState.clear(), 0u);
  EXPECT_THAT(events.Described(), IsEmpty());
}

TEST_F(CatAnalyserTest, HtmlAnalyserReadsAPageInPieces) {
  Configure(*analyser, true, 95, "text/x-cat-html-analyser");
  // The split falls inside the attribute name, "con" here and "tent" in the next chunk, so the
  // record can only be found if the parser carries the unfinished tag across calls.
  ASSERT_EQ(Chunk(*analyser, "<html><head><meta name=tcx-cat con", CHUNK_FIRST), 0u);
  EXPECT_TRUE(analyser->pendingText().empty());  // the parser keeps its state itself
  EXPECT_THAT(events.Described(), IsEmpty());
  ASSERT_EQ(Chunk(*analyser, "tent='12:99:2'></head><body>x</body>"), 0u);
  EXPECT_THAT(events.Described(), ElementsAre("12/99/2"));
  EXPECT_FALSE(analyser->workDone());
  ASSERT_EQ(Chunk(*analyser, "</html>", CHUNK_LAST), 0u);
  EXPECT_TRUE(analyser->workDone());
  analyser->clear();
  // Reason 2 was already reported with the second chunk, so neither the last chunk nor the final
  // pass repeats it.
  EXPECT_THAT(events.Described(), ElementsAre("12/99/2"));
  EXPECT_THAT(Log(), Contains("cat_html clear"));
}

TEST(CatAnalyserImageTest, SplitRecordsRegisterTheSameScripts) {
  // Declared first because both databases use it and must be destroyed before it.
  SharedRecordingTracer tracer;
  ScriptDB whole(tracer.shared);
  ScriptDB split(tracer.shared);
  const std::string a = ReadFile(RZK_TEST_SCRIPTS_IMAGE);
  const std::string b = ReadFile(RZK_TEST_SCRIPTS_SPLIT_IMAGE);
  ASSERT_EQ(whole.load(a.data(), a.size(), true), 0u);
  ASSERT_EQ(split.load(b.data(), b.size(), true), 0u);
  EXPECT_EQ(whole.size(), 7u);
  EXPECT_EQ(split.size(), whole.size());
  for (const char* id : {"text/x-vq-main", "text/x-cat-env-analyser", kTextAnalyser}) {
    // Fatal, because the next line dereferences the looked-up entry.
    ASSERT_NE(split.lookup(id), nullptr) << id;
    EXPECT_EQ(split.lookup(id)->entryPoint, whole.lookup(id)->entryPoint);
  }
}

}  // namespace
}  // namespace rzk::test
