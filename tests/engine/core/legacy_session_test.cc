// A legacy session over the shared test image, through the C interface:
// white and black URLs, categories at and below the threshold, address hosts
// through the DNS callbacks, and keywords in lower-cased text.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/db_record.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/event_recorder.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Texts = std::vector<std::string>;

class LegacySession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.LoadLegacy(LegacyTestImage()), TCX_OK);
    session_ = harness_.OpenSession(&EventRecorder::Callback, &events_);
    ASSERT_NE(session_, nullptr);
    tracer_->Clear();
  }
  void TearDown() override {
    if (session_ != nullptr) tcx_session_close(session_);
  }

  SharedRecordingTracer tracer_;
  EngineHarness harness_{tracer_.shared};
  EventRecorder events_;
  tcx_session* session_ = nullptr;
};

struct UrlCase {
  const char* name;
  const char* url;
  int threshold;
  Texts events;            // category/weight/reason
  Texts ignored;           // "Ignoring found category" traces
};

const UrlCase kUrlCases[] = {
    {"white hash reports category 0", "http://white.example/a", 95, {"0/100/1"}, {}},
    {"white mask", "http://good.example/", 95, {"0/100/1"}, {}},
    {"black at and below the threshold", "http://black.example/", 95, {"5/100/1"},
     {"Ignoring found category [7]: weight [80] less than threshold [95]"}},
    {"black with a lower threshold, in category order", "http://black.example/", 80,
     {"5/100/1", "7/80/1"}, {}},
    {"one category twice keeps the larger weight", "http://mixed.example/p", 95,
     {"12/95/1"}, {"Ignoring found category [5]: weight [90] less than threshold [95]"}},
    {"threshold 0 reports every non-zero weight", "http://mixed.example/p", 0,
     {"5/90/1", "12/95/1"}, {}},
    {"weight 255 and a wide category", "http://wide.example/", 95, {"200/255/1"},
     {"Ignoring found category [9]: weight [94] less than threshold [95]"}},
    {"unknown URL reports nothing", "http://unknown.example/", 95, {}, {}},
};

TEST_F(LegacySession, CategorizesUrls) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.name);
    events_.Clear();
    tracer_->Clear();
    ASSERT_EQ(tcx_session_set_option(session_, TCX_OPTION_ASSIGN_THRESHOLD, c.threshold), TCX_OK);
    EXPECT_EQ(tcx_session_check_url(session_, c.url), TCX_OK);
    EXPECT_EQ(events_.Described(), c.events);
    Texts ignored;
    for (const std::string& text : tracer_->TextsAt(800)) {
      if (text.rfind("Ignoring found category", 0) == 0) ignored.push_back(text);
    }
    EXPECT_EQ(ignored, c.ignored);
    for (const RecordedEvent& event : events_.events()) {
      EXPECT_EQ(event.kind, unsigned(TCX_EVENT_CATEGORY));
      EXPECT_EQ(event.weightSize, 4);
    }
  }
}

TEST_F(LegacySession, TracesOneBlackUrlInOrder) {
  ASSERT_EQ(tcx_session_check_url(session_, "http://black.example/"), TCX_OK);
  const std::vector<EngineTraceLine> expected = {
      {800, "legacy categorization strategy: analysis"},
      {800, "legacy categorization strategy: environmental analysis"},
      {800, "WBListAnalyser: analysing URL http://black.example/"},
      {800, "db url [black.example] cat [3] weight [0]"},
      {800, "db url [black.example] cat [5] weight [100]"},
      {800, "db url [black.example] cat [7] weight [80]"},
      {800, "Dummy Categorizer::categorize"},
      {800, "DB Category Detected for Url [http://black.example/]: [5]"},
      {800, "Ignoring found category [7]: weight [80] less than threshold [95]"},
  };
  EXPECT_EQ(tracer_->Lines(), expected);
}

TEST_F(LegacySession, WhiteUrlTraces) {
  ASSERT_EQ(tcx_session_check_url(session_, "http://white.example/"), TCX_OK);
  EXPECT_TRUE(tracer_->Has("url [http://white.example/] was found in white list"));
  EXPECT_TRUE(tracer_->Has("db url [http://white.example/] cat [0] weight [100]"));
  EXPECT_TRUE(tracer_->Has("DB Category Detected for Url [http://white.example/]: [0]"));
}

TEST_F(LegacySession, TracesNeverShowAUrlPassword) {
  ASSERT_EQ(tcx_session_check_url(session_, "http://user:secret@white.example/"), TCX_OK);
  ASSERT_EQ(tcx_session_check_url(session_, "http://user:secret@unknown.example/"), TCX_OK);
  for (const EngineTraceLine& line : tracer_->Lines()) {
    EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
  }
  EXPECT_TRUE(tracer_->Has("WBListAnalyser: analysing URL http://user:***@unknown.example/"));
}

TEST_F(LegacySession, UnknownUrlTracesTheMiss) {
  ASSERT_EQ(tcx_session_check_url(session_, "http://unknown.example/"), TCX_OK);
  EXPECT_TRUE(tracer_->Has("ZevDB::Url: not found url [http://unknown.example/]"));
  EXPECT_TRUE(tracer_->Has("Missed in lists; storage [1]"));
}

TEST_F(LegacySession, AddressHostThroughTheDnsCallbacks) {
  ASSERT_EQ(tcx_session_check_url(session_, "http://10.1.2.3/page"), TCX_OK);
  EXPECT_EQ(events_.Described(), Texts({"5/100/1"}));
  EXPECT_EQ(harness_.dns().Asked(), Texts({"10.1.2.3"}));
  EXPECT_EQ(harness_.dns().Outstanding(), 0);
  EXPECT_EQ(harness_.dns().Frees(), 1);
  EXPECT_EQ(harness_.dns().ForeignFrees(), 0);
  const Texts details = tracer_->TextsAt(800);
  const Texts wanted = {"Found domain [none.example]", "Found domain [black.example]"};
  Texts found;
  for (const std::string& text : details) {
    if (text.rfind("Found domain", 0) == 0) found.push_back(text);
  }
  EXPECT_EQ(found, wanted);
}

TEST_F(LegacySession, UnresolvedAddressFreesItsBlock) {
  DnsTable::Answer failing;
  failing.result = 8;
  failing.block = DnsTable::Block({"black.example"});
  harness_.dns().Set("10.9.9.9", failing);
  ASSERT_EQ(tcx_session_check_url(session_, "http://10.9.9.9/"), TCX_OK);
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(harness_.dns().Outstanding(), 0);
  EXPECT_TRUE(tracer_->Has("Ip [10.9.9.9] was not resolved, error=8"));
}

TEST_F(LegacySession, ContentAtUrlLevelIsAcceptedAndRefusedAbove) {
  // The URL check answers 0, so the header is not processed.
  ASSERT_EQ(tcx_session_set_option(session_, TCX_OPTION_RESEARCH_LEVEL, 3), TCX_OK);
  EXPECT_EQ(tcx_session_check_url_with_data(session_, "http://black.example/", "HTTP", 4), TCX_OK);
  EXPECT_EQ(tcx_session_append_data(session_, "body", 4), TCX_FALSE);
  EXPECT_TRUE(tracer_->TextsAt(300).empty());
  // Without a URL the header goes to the strategy as content.
  EXPECT_EQ(tcx_session_check_url_with_data(session_, nullptr, "HTTP", 4), TCX_UNSUPPORTED);
  EXPECT_EQ(tracer_->TextsAt(300),
            Texts({"legacy categorization strategy: can't analyze content"}));
  ASSERT_EQ(tcx_session_set_option(session_, TCX_OPTION_RESEARCH_LEVEL, 1), TCX_OK);
  EXPECT_EQ(tcx_session_append_data(session_, "body", 4), TCX_OK);
  EXPECT_EQ(tcx_session_end_of_data(session_, nullptr, 0), TCX_OK);
  EXPECT_EQ(tracer_->TextsAt(300).size(), 1u);
}

TEST_F(LegacySession, KeywordsInLowerCasedText) {
  tarnex::tcx::TStorage* storage = harness_.db()->storage;
  tarnex::tcx::MatchResultList hits;
  const std::string text = "Play CASINO and pokerstars";
  ASSERT_EQ(storage->match(text.data(), int(text.size()), tarnex::tcx::TCX_MATCH_KEYWORD, &hits),
            TCX_OK);
  Texts found;
  for (const auto& hit : hits) {
    found.push_back(hit.data + " " + std::to_string(hit.category) + "/" +
                    std::to_string(hit.weight) + "@" + std::to_string(hit.begin) + "-" +
                    std::to_string(hit.end));
  }
  EXPECT_EQ(found, Texts({"casino 9/96@5-0", "poker* 11/40@16-0"}));
  EXPECT_TRUE(tracer_->Has("Examining keywords for [play casino and pokerstars]"));
  EXPECT_TRUE(tracer_->Has("keyword [casino] cat [9] weight [96] begin [5] end [0]"));
  EXPECT_EQ(harness_.services().caseMap.calls(), 1);
  EXPECT_EQ(FakeString::Live(), 0);
}

}  // namespace
}  // namespace rzk::test
