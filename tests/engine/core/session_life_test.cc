// Sessions: opening, options, start (traces, strategies, failures, a second
// start) and close; event properties.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/db_record.h"
#include "engine/core/engine_record.h"
#include "engine/session/property_entry.h"
#include "engine/session/session_record.h"
#include "engine/strategy/legacy_cat_strategy.h"
#include "engine/tcx.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/fake_strategy.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Lines = std::vector<EngineTraceLine>;
using Texts = std::vector<std::string>;

// Takes sessions through open, option changes, start, a URL check and close on an engine with a
// legacy database loaded, comparing answers, record fields and exact trace lines. Open copies the
// engine's options and collects the storages; start builds the strategy chosen by the options, so
// the type has to be set before it; close takes the strategy down again. Tests that need a
// strategy to fail or to be counted put a scripted one in its place. The last tests need no engine
// and cover how event properties are looked up and how their entries own memory.
class SessionLife : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can rely on the database
    // being there. Its trace lines are cleared afterwards.
    ASSERT_EQ(harness_.LoadLegacy(LegacyTestImage()), TCX_OK);
    tracer_->Clear();
  }

  SharedRecordingTracer tracer_;
  // Declared after the tracer because it is built from it; members are destroyed in reverse order,
  // so the harness also goes first.
  EngineHarness harness_{tracer_.shared};
};

TEST_F(SessionLife, OpenArguments) {
  tcx_db* db = harness_.db();
  tcx_db* dbs[] = {db, db};
  // Starts as a non-null dummy, so the null seen after the first call proves that a refused open
  // clears the caller's pointer, even when the engine is null.
  tcx_session* session = reinterpret_cast<tcx_session*>(1);
  EXPECT_EQ(tcx_session_open(nullptr, dbs, 1, &session), TCX_INVALID_ARG);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(tcx_session_open(harness_.engine(), dbs, 1, nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_open(harness_.engine(), dbs, -1, &session), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_open(harness_.engine(), nullptr, 1, &session), TCX_INVALID_ARG);
  // One null entry refuses the whole open, although the entry before it is usable.
  tcx_db* withNull[] = {db, nullptr};
  EXPECT_EQ(tcx_session_open(harness_.engine(), withNull, 2, &session), TCX_INVALID_ARG);
  // Arguments are checked before anything is traced, so none of the refused calls leaves an
  // "Opening session..." line.
  EXPECT_TRUE(tracer_->Lines().empty());

  // A null list is accepted when the count is 0; the same null with a count of 1 was refused
  // above.
  ASSERT_EQ(tcx_session_open(harness_.engine(), nullptr, 0, &session), TCX_OK);
  EXPECT_TRUE(session->storages.empty());
  EXPECT_EQ(tcx_session_close(session), TCX_OK);

  ASSERT_EQ(tcx_session_open(harness_.engine(), dbs, 2, &session), TCX_OK);
  EXPECT_EQ(session->dbs, std::vector<tcx_db*>({db, db}));
  // Storages follow the databases one to one and in order, and a database passed twice is kept
  // twice.
  EXPECT_EQ(session->storages, tarnex::tcx::StorageList({db->storage, db->storage}));
  EXPECT_EQ(session->strategy, nullptr);
  EXPECT_EQ(session->callback, nullptr);
  tracer_->Clear();
  EXPECT_EQ(tcx_session_close(session), TCX_OK);
  // Never started: closes the same way.
  EXPECT_EQ(tracer_->Lines(), Lines({{700, "Closing session..."}, {700, "Session closed"}}));
  EXPECT_EQ(tcx_session_close(nullptr), TCX_INVALID_ARG);
}

// Open takes a snapshot: the session keeps 50 when the engine moves to 70, and the engine keeps 70
// when the session is set to 44.
TEST_F(SessionLife, OptionsAreCopiedAtOpen) {
  ASSERT_EQ(tcx_engine_set_option(harness_.engine(), TCX_OPTION_ASSIGN_THRESHOLD, 50), TCX_OK);
  tcx_session* session = nullptr;
  ASSERT_EQ(tcx_session_open(harness_.engine(), nullptr, 0, &session), TCX_OK);
  ASSERT_EQ(tcx_engine_set_option(harness_.engine(), TCX_OPTION_ASSIGN_THRESHOLD, 70), TCX_OK);
  EXPECT_EQ(session->options->assignThreshold, 50);
  EXPECT_EQ(session->options->researchLevel, 3u);

  tracer_->Clear();
  // The threshold is held in eight bits, so 300 is stored as 300 - 256 = 44, and the trace shows
  // the stored value and not the argument.
  EXPECT_EQ(tcx_session_set_option(session, TCX_OPTION_ASSIGN_THRESHOLD, 300), TCX_OK);
  EXPECT_EQ(tcx_session_set_option(session, TCX_OPTION_ASAP_CATEGORIZATION, 0), TCX_OK);
  EXPECT_EQ(tcx_session_set_option(session, TCX_OPTION_RESEARCH_LEVEL, 1), TCX_OK);
  EXPECT_EQ(tcx_session_set_option(session, TCX_OPTION_STRATEGY_TYPE, 2), TCX_OK);
  // An unknown code is traced and answered as unsupported, while code 0 and a null session count
  // as bad arguments and leave no trace.
  EXPECT_EQ(tcx_session_set_option(session, 9, 1), TCX_UNSUPPORTED);
  EXPECT_EQ(tcx_session_set_option(session, 0, 1), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_set_option(nullptr, 1, 1), TCX_INVALID_ARG);
  EXPECT_EQ(tracer_->Lines(), Lines({{800, "Setting assign threshold to 44"},
                                     {800, "Setting asap categorization to 0"},
                                     {800, "Setting research level to 1"},
                                     {800, "Setting session strategy type to 2"},
                                     {800, "Unsupported session option with code 9"}}));
  EXPECT_EQ(session->options->assignThreshold, 44);
  EXPECT_EQ(session->options->asapCategorization, 0);
  EXPECT_EQ(harness_.engine()->options->assignThreshold, 70);
  tcx_session_close(session);
}

// Start creates the strategy, then the categorizer, then the analyser. On close the categorizer
// goes before the strategy reports its own end, and the base destructor comes last, as C++ runs it
// after the derived one.
TEST_F(SessionLife, LegacyStartAndCloseTraceInOrder) {
  tcx_db* dbs[] = {harness_.db()};
  tcx_session* session = nullptr;
  ASSERT_EQ(tcx_session_open(harness_.engine(), dbs, 1, &session), TCX_OK);
  EXPECT_EQ(tracer_->Lines(), Lines({{700, "Opening session..."}}));
  tracer_->Clear();
  ASSERT_EQ(tcx_session_start(session, nullptr, nullptr), TCX_OK);
  EXPECT_EQ(tracer_->Lines(), Lines({{700, "Starting session..."},
                                     {800, "legacy categorization strategy : created"},
                                     {800, "Dummy Categorizer constructor"},
                                     {800, "Factory creates wblist analyser"},
                                     {700, "Session started"}}));
  EXPECT_NE(dynamic_cast<tarnex::tcx::LegacyCatStrategy*>(session->strategy), nullptr);
  EXPECT_EQ(session->state, 0u);
  // Start already sets the verdict to 5, so it has a defined value before any URL is checked.
  EXPECT_EQ(session->verdict, 5u);
  ASSERT_NE(session->results, nullptr);
  tracer_->Clear();
  ASSERT_EQ(tcx_session_close(session), TCX_OK);
  EXPECT_EQ(tracer_->Lines(),
            Lines({{700, "Closing session..."},
                   {800, "Dummy Categorizer destructor"},
                   {800, "legacy categorization strategy : destroyed"},
                   {800, "Base destructor for strategy legacy categorization strategy"},
                   {700, "Session closed"}}));
}

TEST_F(SessionLife, StrategyTypes) {
  // Type 2 is the content strategy, which needs a script database as well:
  // its start fails with 11, and the session then refuses to be fed.
  struct Case {
    int type;
    TCX_ERROR answer;
    // Types 0, 7 and -1 behave like 1: a number without a strategy of its own falls back to the
    // legacy one instead of failing the start.
    bool legacy;
  } cases[] = {{1, TCX_OK, true}, {0, TCX_OK, true}, {7, TCX_OK, true}, {-1, TCX_OK, true},
               {2, TCX_STORAGE_MISSING, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    tcx_db* dbs[] = {harness_.db()};
    tcx_session* session = nullptr;
    ASSERT_EQ(tcx_session_open(harness_.engine(), dbs, 1, &session), TCX_OK);
    ASSERT_EQ(tcx_session_set_option(session, TCX_OPTION_STRATEGY_TYPE, c.type), TCX_OK);
    EXPECT_EQ(tcx_session_start(session, nullptr, nullptr), c.answer);
    // dynamic_cast on a null pointer gives null, so this check holds whether or not a failed start
    // left a strategy in the session.
    EXPECT_EQ(dynamic_cast<tarnex::tcx::LegacyCatStrategy*>(session->strategy) != nullptr,
              c.legacy);
    EXPECT_EQ(tcx_session_check_url(session, "http://black.example/"),
              c.legacy ? TCX_OK : TCX_FALSE);
    tcx_session_close(session);
  }
}

TEST_F(SessionLife, StartFailureLeavesNoStrategy) {
  ScopedFakeStrategy fake;
  // An exception during creation must not leave the C interface: start turns it into
  // TCX_NO_MEMORY, writes no "Session started" line and leaves the strategy pointer null, so close
  // still works.
  fake->throwOnCreate = true;
  tcx_session* session = nullptr;
  ASSERT_EQ(tcx_session_open(harness_.engine(), nullptr, 0, &session), TCX_OK);
  tracer_->Clear();
  EXPECT_EQ(tcx_session_start(session, nullptr, nullptr), TCX_NO_MEMORY);
  EXPECT_EQ(tracer_->Lines(), Lines({{700, "Starting session..."}}));
  EXPECT_EQ(session->strategy, nullptr);
  EXPECT_EQ(tcx_session_close(session), TCX_OK);
  EXPECT_EQ(tcx_session_start(nullptr, nullptr, nullptr), TCX_INVALID_ARG);
}

// Starting again without closing must leave nothing of the first run: the old strategy is
// destroyed, results are emptied, the state returns to 0 and the new context replaces the old one.
TEST_F(SessionLife, SecondStartReplacesTheStrategy) {
  ScopedFakeStrategy fake;
  int firstContext = 0;
  int secondContext = 0;
  tcx_session* session = nullptr;
  ASSERT_EQ(tcx_session_open(harness_.engine(), nullptr, 0, &session), TCX_OK);
  ASSERT_EQ(tcx_session_start(session, nullptr, &firstContext), TCX_OK);
  // Stands for a result left over from the first run. The entry takes ownership of the new value,
  // so the test does not delete it.
  session->results->emplace_back(1, new tarnex::tcx::PROPERTY_TYPE<unsigned int>(4));
  session->state = 3;
  EXPECT_EQ(fake->created, 1);
  ASSERT_EQ(tcx_session_start(session, nullptr, &secondContext), TCX_OK);
  EXPECT_EQ(fake->created, 2);
  EXPECT_EQ(fake->destroyed, 1);
  EXPECT_EQ(session->context, &secondContext);
  EXPECT_TRUE(session->results->empty());
  EXPECT_EQ(session->state, 0u);
  tcx_session_close(session);
  // Two created and two destroyed: close releases the second strategy, and the first was not
  // destroyed twice.
  EXPECT_EQ(fake->destroyed, 2);
}

// Keys 1, 2 and 3 read back category, weight and reason in the order they were appended. Keys 0
// and 4 lie just outside that range and answer 1, as does the largest 32-bit key.
TEST(EventProperty, ReadsByKey) {
  tcx_event event;
  tarnex::tcx::AppendCategoryEvent(event.properties, 12, 96, TCX_REASON_BASES);
  const std::uint32_t* value = nullptr;
  int size = 0;
  struct Case {
    std::uint32_t key;
    TCX_ERROR answer;
    std::uint32_t value;
  } cases[] = {{1, 0, 12}, {2, 0, 96}, {3, 0, 1}, {0, 1, 0}, {4, 1, 0}, {0xFFFFFFFF, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Reset for each key, so a pointer left by an earlier hit cannot pass for an answer; a key
    // that is not found must leave it null.
    value = nullptr;
    size = 0;
    EXPECT_EQ(tcx_event_get_property(&event, c.key, 0, &value, &size), c.answer);
    if (c.answer == TCX_OK) {
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, c.value);
      EXPECT_EQ(size, 4);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  EXPECT_EQ(tcx_event_get_property(nullptr, 1, 0, &value, &size), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_event_get_property(&event, 1, 0, nullptr, &size), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_event_get_property(&event, 1, 0, &value, nullptr), TCX_INVALID_ARG);
}

// The search stops at the first entry with the key. The empty weight entry therefore hides the
// later weight of 100 and gives TCX_FAILED, not the answer for a missing key, while the reason
// behind it can still be read.
TEST(EventProperty, FirstEntryWinsAndEmptyHolderFails) {
  tcx_event event;
  event.properties.emplace_back(PT_WEIGHT, nullptr);
  tarnex::tcx::AppendCategoryEvent(event.properties, 5, 100, 4u);
  const std::uint32_t* value = nullptr;
  int size = 0;
  EXPECT_EQ(tcx_event_get_property(&event, PT_WEIGHT, 0, &value, &size), TCX_FAILED);
  EXPECT_EQ(tcx_event_get_property(&event, PT_REASON, 0, &value, &size), TCX_OK);
  EXPECT_EQ(*value, 4u);
}

// An entry owns both its value and its data array, so a copy needs its own of each; sharing the
// pointers would make two entries free the same memory.
TEST(PropertyEntry, CopiesCloneAndOwn) {
  tarnex::tcx::PROPERTY_ENTRY entry(PT_CATEGORY, new tarnex::tcx::PROPERTY_TYPE<unsigned int>(7));
  entry.data = new std::uint8_t[3]{1, 2, 3};
  entry.dataLength = 3;
  entry.reserved[2] = 9;
  tarnex::tcx::PROPERTY_ENTRY copy(entry);
  EXPECT_NE(copy.value, entry.value);
  EXPECT_EQ(*copy.value->value32(), 7u);
  ASSERT_NE(copy.data, nullptr);
  EXPECT_NE(copy.data, entry.data);
  EXPECT_EQ(copy.data[2], 3);
  EXPECT_EQ(copy.reserved[2], 9u);

  tarnex::tcx::PROPERTY_ENTRY emptyData(PT_WEIGHT, nullptr);
  emptyData.data = new std::uint8_t[1]{0};
  // The array exists but its length is 0, and a copy goes by the length: it gets a null data
  // pointer and not an empty array.
  emptyData.dataLength = 0;
  tarnex::tcx::PROPERTY_ENTRY copied(emptyData);
  EXPECT_EQ(copied.data, nullptr);
  EXPECT_EQ(copied.value, nullptr);

  // Assigns over an entry that already holds a value and three bytes, so the old contents must
  // give way and no stale data pointer may remain.
  copy = emptyData;
  EXPECT_EQ(copy.key, unsigned(PT_WEIGHT));
  EXPECT_EQ(copy.data, nullptr);
  tarnex::tcx::PropertyList list;
  // Twenty entries force the list to reallocate several times. Each step relocates owning entries,
  // so a shallow copy would show up as a double free or a wrong value in the last one.
  for (int i = 0; i < 20; ++i) list.push_back(entry);  // grows by moves and copies
  EXPECT_EQ(*list[19].value->value32(), 7u);
}

}  // namespace
}  // namespace rzk::test
