// The legacy strategy's parts over scripted storages: the dummy
// categorizer, the wblist analyser and its factory, and process.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analyser/wblist_analyser.h"
#include "engine/core/engine_record.h"
#include "engine/core/options.h"
#include "engine/strategy/dummy_categorizer.h"
#include "engine/strategy/legacy_cat_strategy.h"
#include "engine/tcx.h"
#include "tests/support/engine/event_recorder.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Texts = std::vector<std::string>;
using tarnex::tcx::CatTable;
using tarnex::tcx::MatchResult;
using tarnex::tcx::MatchResultList;

// Checks how URL hits become reported categories, from the merge step up to the whole strategy
// call. Hits made by hand go into a storage, come out through match into one hit list, are merged
// by the categorizer into a table indexed by category, and leave the strategy as events. Trace
// texts are compared as well, so a test empties the tracer after building its objects and before
// the call it looks at. Weights turns a table into short "category=weight" texts for comparison.
MatchResult Hit(std::uint8_t category, std::int32_t weight) {
  MatchResult hit;
  hit.category = category;
  hit.weight = weight;
  return hit;
}

// Answers match with a fixed result and hits, and counts the calls.
class ScriptedStorage final : public tarnex::tcx::TStorage {
 public:
  // The hits are taken by value and moved in, so each storage has its own list. Assigning a fresh
  // object over an old one also sets the counters back to their start values.
  ScriptedStorage(int type, TCX_ERROR result, MatchResultList hits)
      : type_(type), result_(result), hits_(std::move(hits)) {}
  TCX_ERROR load(const void*, std::size_t, bool) override { return TCX_OK; }
  int getType() override { return type_; }
  // Appends the hits whatever the result says, so a storage that answers a miss can still leave
  // hits behind. Length is recorded but does not limit the text, which is read up to its
  // terminating zero; out must not be null.
  TCX_ERROR match(const char* text, int length, int mode, MatchResultList* out) override {
    ++calls;
    lastMode = mode;
    lastLength = length;
    // A std::string must not be built from a null pointer, so a null text is recorded under a
    // marker instead.
    lastText = text != nullptr ? text : "(null)";
    out->insert(out->end(), hits_.begin(), hits_.end());
    return result_;
  }
  int calls = 0;
  int lastMode = 0;
  // Starts at -1 because 0 is a length the analyser really passes; a 0 here therefore proves that
  // a call took place.
  int lastLength = -1;
  std::string lastText;

 private:
  int type_;
  TCX_ERROR result_;
  MatchResultList hits_;
};

// The base's default match.
class PlainStorage final : public tarnex::tcx::TStorage {
 public:
  TCX_ERROR load(const void*, std::size_t, bool) override { return TCX_OK; }
  // Differs from the 1 of the scripted storages, so the number in the "Missed in lists" trace can
  // be seen to come from the storage.
  int getType() override { return 2; }
};

// Lists the non-zero slots in ascending category order, whatever order the hits came in. Slots
// that exist just because the table grew are skipped: hits for 5 and 7 make eight slots but two
// texts. A zero weight thus looks the same as a missing category, so table size needs its own
// check.
Texts Weights(const CatTable& table) {
  Texts texts;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].weight != 0) texts.push_back(std::to_string(i) + "=" + std::to_string(table[i].weight));
  }
  return texts;
}

// The larger weight stays, with both sides cut to eight bits first: 300 - 256 = 44, -1 becomes
// 255, and a stored 356 counts as 100 and so beats a hit of 40. The table grows to the highest
// category plus one, so category 255 needs 256 slots.
TEST(DummyCategorizer, KeepsTheLargestLowByte) {
  struct Case {
    const char* name;
    // The position is the category, so {{0}, {50}} is weight 0 for category 0 and weight 50 for
    // category 1.
    CatTable before;
    MatchResultList hits;
    Texts after;
    std::size_t size;
  } cases[] = {
      {"grows to the largest category", {}, {Hit(5, 100), Hit(7, 80)}, {"5=100", "7=80"}, 8},
      {"twice in one list", {}, {Hit(3, 60), Hit(3, 90), Hit(3, 70)}, {"3=90"}, 4},
      {"weight 300 counts as 44", {}, {Hit(2, 300)}, {"2=44"}, 3},
      {"negative weight -1 counts as 255", {}, {Hit(2, -1)}, {"2=255"}, 3},
      {"existing record wins when larger", {{0}, {50}}, {Hit(1, 40)}, {"1=50"}, 2},
      {"existing record taken as 8 bits", {{0}, {356}}, {Hit(1, 40)}, {"1=100"}, 2},
      {"category 255", {}, {Hit(255, 1)}, {"255=1"}, 256},
      {"no hits keeps the table", {{0}, {9}}, {}, {"1=9"}, 2},
  };
  SharedRecordingTracer tracer;
  tarnex::tcx::DummyCategorizer categorizer(tracer.shared);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracer->Clear();
    CatTable table = c.before;
    CatTable& answered = categorizer.categorize(c.hits, table);
    // The reference returned has to be the caller's own table and not a copy, so both names show
    // the merged weights.
    EXPECT_EQ(&answered, &table);
    EXPECT_EQ(Weights(table), c.after);
    EXPECT_EQ(table.size(), c.size);
    // One line per call, however many hits there are, none included.
    EXPECT_EQ(tracer->Texts(), Texts({"Dummy Categorizer::categorize"}));
  }
  EXPECT_EQ(categorizer.reset(), TCX_OK);
}

TEST(WBListAnalyser, AsksStoragesInOrderUntilOneFinds) {
  SharedRecordingTracer tracer;
  tarnex::tcx::DummyCategorizer categorizer(tracer.shared);
  // A miss that still leaves a hit, to show that the analyser does not empty the list before it
  // asks the next storage.
  ScriptedStorage first(1, TCX_NO_MATCH, {Hit(9, 99)});
  ScriptedStorage second(1, TCX_OK, {Hit(4, 70)});
  ScriptedStorage third(1, TCX_OK, {Hit(6, 100)});
  tarnex::tcx::StorageList storages = {&first, &second, &third};
  tarnex::tcx::WBListAnalyser analyser(tracer.shared, &storages, &categorizer);
  // Creating the categorizer traces a line too, so the log is emptied to compare just what
  // analyseUrl writes.
  tracer->Clear();
  CatTable table;
  EXPECT_EQ(analyser.analyseUrl("http://a.example/", table), TCX_OK);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  // The second storage's TCX_OK ends the walk, so category 6 cannot reach the table.
  EXPECT_EQ(third.calls, 0);
  EXPECT_EQ(first.lastMode, tarnex::tcx::TCX_MATCH_URL);
  // The analyser passes 0 although the URL is not empty, so a storage has to find the end of the
  // text by its terminating zero.
  EXPECT_EQ(first.lastLength, 0);
  // The hit list is shared: what the first storage left stays in it.
  EXPECT_EQ(Weights(table), Texts({"4=70", "9=99"}));
  // The miss is traced with the storage's type, here 1; the storage that finds something adds no
  // line of its own.
  EXPECT_EQ(tracer->Texts(), Texts({"WBListAnalyser: analysing URL http://a.example/",
                                    "Missed in lists; storage [1]",
                                    "Dummy Categorizer::categorize"}));
}

// Finding nothing is not an error: with an empty list, or with a storage that keeps the base's
// match, analyseUrl answers TCX_OK. The categorizer runs even for an empty list and leaves the
// weight 5 in place.
TEST(WBListAnalyser, NoStoragesAndDefaultMatch) {
  SharedRecordingTracer tracer;
  tarnex::tcx::DummyCategorizer categorizer(tracer.shared);
  tarnex::tcx::StorageList none;
  tarnex::tcx::WBListAnalyser empty(tracer.shared, &none, &categorizer);
  tracer->Clear();
  CatTable table = {{0}, {5}};
  EXPECT_EQ(empty.analyseUrl(nullptr, table), TCX_OK);
  EXPECT_EQ(Weights(table), Texts({"1=5"}));
  EXPECT_EQ(tracer->Texts(),
            Texts({"WBListAnalyser: analysing URL (null)", "Dummy Categorizer::categorize"}));

  PlainStorage plain;
  tarnex::tcx::StorageList one = {&plain};
  tarnex::tcx::WBListAnalyser analyser(tracer.shared, &one, &categorizer);
  tracer->Clear();
  EXPECT_EQ(analyser.analyseUrl("u", table), TCX_OK);
  EXPECT_TRUE(tracer->Has("Missed in lists; storage [2]"));

  // What the analyser does not implement.
  EXPECT_EQ(analyser.analyseEnvironment("u"), TCX_NOT_IMPLEMENTED);
  EXPECT_EQ(analyser.processChunk("x", 1, nullptr, 2), TCX_NOT_IMPLEMENTED);
  EXPECT_EQ(analyser.setProperty(nullptr), TCX_OK);
  tarnex::tcx::Wmc wmc;
  wmc.id = 99;
  EXPECT_EQ(analyser.setProperty(&wmc), TCX_OK);
  EXPECT_EQ(analyser.getProperty(&wmc), TCX_OK);
  EXPECT_EQ(analyser.reset(), TCX_OK);
  EXPECT_EQ(analyser.clear(), TCX_OK);
  EXPECT_EQ(analyser.getKind(), 0);
  EXPECT_STREQ(analyser.getName(), "environment analyser");
}

// A wrong name and a null name both give null and no trace, so the trace line stands for an
// analyser that was really created.
TEST(WBListAnalyser, FactoryKnowsOnlyItsName) {
  SharedRecordingTracer tracer;
  tcx_engine engine;
  engine.tracer = tracer.shared;
  tcx_options options{95, 1, 1, 1};
  tarnex::tcx::StorageList storages;
  tarnex::tcx::DummyCategorizer categorizer(tracer.shared);
  tracer->Clear();
  EXPECT_EQ(tarnex::tcx::createWBListAnalyser(&engine, &storages, &categorizer, nullptr, nullptr,
                                              &options, "cat"),
            nullptr);
  EXPECT_EQ(tarnex::tcx::createWBListAnalyser(&engine, &storages, &categorizer, nullptr, nullptr,
                                              &options, nullptr),
            nullptr);
  EXPECT_TRUE(tracer->Lines().empty());
  // The factory hands back a raw pointer that the caller must delete, hence the unique_ptr.
  std::unique_ptr<tarnex::tcx::WBListAnalyser> analyser(tarnex::tcx::createWBListAnalyser(
      &engine, &storages, &categorizer, nullptr, nullptr, &options, "wblist"));
  ASSERT_NE(analyser, nullptr);
  // The analyser keeps the pointer it was given, so the options must outlive it and later changes
  // to them are visible through it.
  EXPECT_EQ(analyser->options(), &options);
  EXPECT_EQ(tracer->Texts(), Texts({"Factory creates wblist analyser"}));
}

class LegacyStrategy : public ::testing::Test {
 protected:
  // Passes addresses of fixture members, so a test can change options_ or storage_ after this call
  // and the same strategy works with the new values. The trace lines of construction are dropped
  // before it returns.
  tarnex::tcx::LegacyCatStrategy* Make(tcx_session_event_callback callback) {
    strategy_ = std::make_unique<tarnex::tcx::LegacyCatStrategy>(
        &engine_, &storages_, &options_, callback, &events_, "legacy categorization strategy");
    tracer_->Clear();
    return strategy_.get();
  }
  void SetUp() override {
    engine_.tracer = tracer_.shared;
    storages_ = {&storage_};
  }
  // The strategy goes first, while the engine still holds its tracer, because destroying a
  // strategy writes trace lines.
  void TearDown() override {
    strategy_.reset();
    engine_.tracer.reset();
  }

  SharedRecordingTracer tracer_;
  tcx_engine engine_;
  tcx_options options_{95, 1, 1, 1};
  // The hits are out of category order on purpose: events that come as 5 and then 7 prove sorting
  // by category and not by arrival.
  ScriptedStorage storage_{1, TCX_OK, {Hit(7, 80), Hit(5, 100), Hit(3, 0)}};
  tarnex::tcx::StorageList storages_;
  EventRecorder events_;
  std::unique_ptr<tarnex::tcx::LegacyCatStrategy> strategy_;
};

// A weight equal to the threshold is reported: 80 lets category 7 through, 95 leaves just category
// 5 with its 100, and 101 leaves nothing. The verdict is 5 in all three rounds, so it does not
// depend on what was reported.
TEST_F(LegacyStrategy, ReportsAtTheThresholdInCategoryOrder) {
  auto* strategy = Make(&EventRecorder::Callback);
  std::uint32_t verdict = 0;
  for (int threshold : {95, 80, 101}) {
    SCOPED_TRACE(threshold);
    events_.Clear();
    options_.assignThreshold = static_cast<std::uint8_t>(threshold);
    EXPECT_EQ(strategy->process("http://x/", 0, nullptr, 0, 0, &verdict, nullptr), TCX_OK);
    EXPECT_EQ(verdict, 5u);
    const Texts expected = threshold == 95   ? Texts({"5/100/1"})
                           : threshold == 80 ? Texts({"5/100/1", "7/80/1"})
                                             : Texts();
    EXPECT_EQ(events_.Described(), expected);
    // With a callback the table is emptied at the end of the call, even when no weight reached the
    // threshold, so no weights carry over into the next round.
    EXPECT_TRUE(strategy->table().empty());
  }
}

// Without a URL no storage is asked, and the answer for content depends on the research level: 3
// gives TCX_UNSUPPORTED and a trace, while 1 and below give TCX_OK. With a URL and no content,
// level 2 is fine as well.
TEST_F(LegacyStrategy, TracesWithoutUrlAndContent) {
  auto* strategy = Make(&EventRecorder::Callback);
  std::uint32_t verdict = 0;
  options_.researchLevel = 3;
  EXPECT_EQ(strategy->process(nullptr, 1, "x", 1, 2, &verdict, nullptr), TCX_UNSUPPORTED);
  EXPECT_EQ(storage_.calls, 0);
  EXPECT_EQ(tracer_->Lines(),
            std::vector<EngineTraceLine>(
                {{800, "legacy categorization strategy: analysis"},
                 {300, "legacy categorization strategy: can't analyze content"}}));
  options_.researchLevel = 1;
  EXPECT_EQ(strategy->process(nullptr, 1, "x", 1, 2, &verdict, nullptr), TCX_OK);
  // Read as unsigned this would be 4294967291, far above 1, so the TCX_OK below shows that the
  // level is compared as a signed number.
  options_.researchLevel = std::uint32_t(-5);  // signed: at or below 1
  EXPECT_EQ(strategy->process(nullptr, 1, "x", 1, 2, &verdict, nullptr), TCX_OK);
  options_.researchLevel = 2;
  EXPECT_EQ(strategy->process("u", 0, nullptr, 0, 0, &verdict, nullptr), TCX_OK);
}

// The kind and phase arguments announce content, yet the URL is still looked up and its category
// detected; the fixture's research level of 1 keeps the content part from failing the call.
TEST_F(LegacyStrategy, ContentCallWithUrlRunsTheUrlPassAtUrlLevel) {
  auto* strategy = Make(&EventRecorder::Callback);
  std::uint32_t verdict = 0;
  EXPECT_EQ(strategy->process("http://x/", 1, "d", 1, 2, &verdict, nullptr), TCX_OK);
  EXPECT_TRUE(tracer_->Has("DB Category Detected for Url [http://x/]: [5]"));
}

// A null callback skips the threshold step altogether: neither detected nor ignored categories are
// traced, and the table is not emptied, so weights build up over several calls.
TEST_F(LegacyStrategy, WithoutCallbackNothingIsReportedAndTheTableIsKept) {
  auto* strategy = Make(nullptr);
  std::uint32_t verdict = 0;
  EXPECT_EQ(strategy->process("http://x/", 0, nullptr, 0, 0, &verdict, nullptr), TCX_OK);
  EXPECT_EQ(Weights(strategy->table()), Texts({"5=100", "7=80"}));
  for (const std::string& text : tracer_->Texts()) {
    EXPECT_EQ(text.find("DB Category Detected"), std::string::npos);
    EXPECT_EQ(text.find("Ignoring"), std::string::npos);
  }
  // The next call merges into what the table kept.
  storage_ = ScriptedStorage(1, TCX_OK, {Hit(7, 90), Hit(2, 10)});
  EXPECT_EQ(strategy->process("http://y/", 0, nullptr, 0, 0, &verdict, nullptr), TCX_OK);
  EXPECT_EQ(Weights(strategy->table()), Texts({"2=10", "5=100", "7=90"}));
}

}  // namespace
}  // namespace rzk::test
