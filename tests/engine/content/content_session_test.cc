// Content sessions end to end through the C interface, with the Lua test
// scripts and ICU's text services: the same page in UTF-8 and in
// windows-1251 (declared by the header, by a meta tag, or not at all), cut
// into random pieces, is given the same categories every time.

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/content/content_harness.h"
#include "tests/support/content/content_pages.h"
#include "tests/support/engine/event_recorder.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kUrl[] = "http://rules.example/";

// Categories of a response: "category/weight/reason", sorted, once each.
std::vector<std::string> Sorted(std::vector<std::string> events) {
  std::sort(events.begin(), events.end());
  events.erase(std::unique(events.begin(), events.end()), events.end());
  return events;
}

// Category ids and reasons only (an asap report's weight depends on how much
// text had arrived).
std::vector<std::string> Ids(const std::vector<std::string>& events) {
  std::set<std::string> ids;
  for (const std::string& event : events) {
    const std::size_t first = event.find('/');
    const std::size_t last = event.rfind('/');
    ids.insert(event.substr(0, first) + "/" + event.substr(last + 1));
  }
  return {ids.begin(), ids.end()};
}

// Cut positions of `pieces` random pieces of a text of `size` bytes.
std::vector<std::size_t> RandomCuts(std::mt19937& random, std::size_t size, int pieces) {
  std::uniform_int_distribution<std::size_t> position(1, size - 1);
  std::vector<std::size_t> cuts;
  for (int i = 1; i < pieces; ++i) cuts.push_back(position(random));
  return cuts;
}

struct Variant {
  const char* name;
  const char* contentType;
  bool windows1251;
  bool meta;
  bool hostDetects;       // the host's charset detector answers
  const char* decidedBy;  // the HTTP detector's trace of the decision
};

const Variant kVariants[] = {
    {"utf-8 by header", "text/html; charset=utf-8", false, false, true,
     "http detector : content type [text/html] charset [utf-8]"},
    {"utf-8 by host detection", "text/html", false, false, true,
     "http detector : auto detection charset [utf-8]"},
    {"windows-1251 by header", "text/html; charset=windows-1251", true, false, true,
     "http detector : content type [text/html] charset [windows-1251]"},
    {"windows-1251 by meta tag", "text/html", true, true, false,
     "http detector : meta tag charset [windows-1251]"},
    {"windows-1251 by host detection", "text/html", true, false, true,
     "http detector : auto detection charset [windows-1251]"},
};

class ContentSessionTest : public ::testing::Test {
 protected:
  ContentSessionTest() : harness(TestScriptsImage(RZK_TEST_SCRIPTS_DIR), tracer.shared) {
    EXPECT_TRUE(harness.ok());
    tracer->DropLevel(800);
  }

  std::string Body(const Variant& variant) const {
    return variant.windows1251 ? RussianPage1251(variant.meta)
                               : RussianPageUtf8(variant.meta ? "utf-8" : "");
  }
  ResponseCategories Run(const Variant& variant, const std::string& body,
                         const std::vector<std::size_t>& cuts, int asap) {
    if (variant.hostDetects) {
      harness.detector().failures().Heal();
    } else {
      harness.detector().failures().FailAlways(TCX_NO_MATCH);
    }
    return harness.Categorize(kUrl, ResponseHeader(variant.contentType, body.size()), body, cuts,
                              TCX_RESEARCH_CONTENT_2, asap);
  }

  rzk::test::SharedRecordingTracer tracer;
  ContentHarness harness;
};

// The categories the test scripts give the page: the meta tag's 30/99/2 and
// the keywords "казино" (21, weight 97) and "покер" (22, weight 96), each
// found in both paragraphs.
const std::vector<std::string> kPageCategories = {"21/194/2", "22/192/2", "30/99/2"};

TEST_F(ContentSessionTest, EveryEncodingAndEverySplitGivesTheSameCategories) {
  std::mt19937 random(20261226);
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    const std::string body = Body(variant);
    ASSERT_FALSE(body.empty());
    for (int round = 0; round < 40; ++round) {
      const int pieces = round == 0 ? 1 : 1 + static_cast<int>(random() % 40);
      const std::vector<std::size_t> cuts = RandomCuts(random, body.size(), pieces);
      SCOPED_TRACE("pieces " + std::to_string(pieces));
      // Reported at the end: exact weights.
      ResponseCategories whole = Run(variant, body, cuts, 0);
      ASSERT_TRUE(whole.opened);
      EXPECT_EQ(whole.results.header, TCX_OK);
      EXPECT_EQ(Sorted(whole.events), kPageCategories);
      EXPECT_EQ(whole.events.size(), kPageCategories.size());
      // Reported as soon as found: the same categories, each once.
      ResponseCategories asap = Run(variant, body, cuts, 1);
      EXPECT_THAT(Ids(asap.events), ElementsAre("21/2", "22/2", "30/2"));
      EXPECT_EQ(asap.events.size(), 3u);
    }
  }
}

TEST_F(ContentSessionTest, TheCharsetIsDecidedWhereTheVariantSays) {
  tracer->Clear();
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    rzk::test::SharedRecordingTracer detail;
    ContentHarness traced(TestScriptsImage(RZK_TEST_SCRIPTS_DIR), detail.shared);
    if (!variant.hostDetects) traced.detector().failures().FailAlways(TCX_NO_MATCH);
    const std::string body = Body(variant);
    const ResponseCategories got =
        traced.Categorize(kUrl, ResponseHeader(variant.contentType, body.size()), body,
                          {100, 400, 900}, TCX_RESEARCH_CONTENT_2, 0);
    EXPECT_EQ(Sorted(got.events), kPageCategories);
    EXPECT_TRUE(detail->Has(variant.decidedBy));
  }
}

TEST_F(ContentSessionTest, AHeaderAloneWithACharsetIsFollowedByItsAnalysedBody) {
  const std::string body = RussianPage1251(false);
  const std::string header = ResponseHeader("text/html; charset=windows-1251", body.size());
  rzk::test::EventRecorder events;
  tcx_session* session = harness.OpenSession(&rzk::test::EventRecorder::Callback, &events,
                                             TCX_RESEARCH_CONTENT_2, 0);
  ASSERT_NE(session, nullptr);
  // The header decides the charset at once and brings no text: the session
  // wants the body (0), not 9.
  EXPECT_EQ(tcx_session_check_url_with_data(session, kUrl, header.data(),
                                            static_cast<std::uint32_t>(header.size())),
            TCX_OK);
  EXPECT_EQ(tcx_session_append_data(session, body.data(), static_cast<std::uint32_t>(body.size())),
            TCX_OK);
  EXPECT_EQ(tcx_session_end_of_data(session, nullptr, 0), TCX_OK);
  tcx_session_close(session);
  EXPECT_EQ(Sorted(events.Described()), kPageCategories);
}

TEST_F(ContentSessionTest, TheScriptsSeeTheUrlOfAHeaderThatCameAlone) {
  // tcxcat items of the URL are the environment script's; the chunk script
  // gets the URL too, which the HTML analyser ignores, so the proof is the
  // environment's category plus the page's.
  const std::string body = RussianPageUtf8();
  const ResponseCategories got = harness.Categorize(
      "http://rules.example/?tcxcat=40:100:1",
      ResponseHeader("text/html; charset=utf-8", body.size()), body, {}, TCX_RESEARCH_CONTENT_2, 0);
  EXPECT_THAT(got.events, Contains("40/100/1"));
  EXPECT_THAT(got.events, Contains("30/99/2"));
}

TEST_F(ContentSessionTest, OnlyTypesOfTheTableAreAnalysed) {
  struct Case {
    const char* type;
    bool analysed;
  };
  const Case cases[] = {
      {"text/html", true},          {"Text/HTML", true},  // the header's type is read in lower case
      {"text/html; foo=bar", true},  // no Content-Type match: the default text/html
      {"application/xml", true},    {"image/png", false},
      {"application/pdf", false},   {"text/x-unknown", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string body = RussianPageUtf8();
    const ResponseCategories got =
        harness.Categorize(kUrl, ResponseHeader(c.type, body.size()), body, {50}, 3, 0);
    EXPECT_EQ(Sorted(got.events), c.analysed ? kPageCategories : std::vector<std::string>{});
  }
}

TEST_F(ContentSessionTest, UrlOnlyResearchAnalysesNoContent) {
  const std::string body = RussianPageUtf8();
  const ResponseCategories got = harness.Categorize(
      "http://rules.example/?tcxcat=41:100:1",
      ResponseHeader("text/html; charset=utf-8", body.size()), body, {}, TCX_RESEARCH_URL, 0);
  EXPECT_THAT(got.events, ElementsAre("41/100/1"));
  // The URL check answered 0: the session takes no content.
  EXPECT_EQ(got.results.header, TCX_OK);
  for (TCX_ERROR result : got.results.appends) EXPECT_EQ(result, TCX_FALSE);
}

TEST_F(ContentSessionTest, OneSessionCategorizesResponsesOneAfterAnother) {
  rzk::test::EventRecorder events;
  tcx_session* session = harness.OpenSession(&rzk::test::EventRecorder::Callback, &events,
                                             TCX_RESEARCH_CONTENT_2, 0);
  ASSERT_NE(session, nullptr);
  const std::string utf8 = RussianPageUtf8();
  const std::string cp1251 = RussianPage1251(false);
  for (int i = 0; i < 3; ++i) {
    events.Clear();
    FeedResponse(session, kUrl, ResponseHeader("text/html; charset=utf-8", utf8.size()), utf8,
                 {7, 300});
    EXPECT_EQ(Sorted(events.Described()), kPageCategories);
    events.Clear();
    FeedResponse(session, kUrl, ResponseHeader("text/html", cp1251.size()), cp1251, {64, 700});
    EXPECT_EQ(Sorted(events.Described()), kPageCategories);
  }
  tcx_session_close(session);
}

}  // namespace
}  // namespace rzk::test
