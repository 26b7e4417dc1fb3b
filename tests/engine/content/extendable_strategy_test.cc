// The content pipeline over scripted components: the order of the steps and
// settings, the first refusal of each step, skip chunks, the header-only
// first chunk and the analysed-text bound.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/strategy/content_types.h"
#include "engine/strategy/extendable_strategy.h"
#include "tests/engine/content/pipeline_fakes.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using tarnex::tcx::WMC_CONTENT_LENGTH;
using tarnex::tcx::WMC_CONTENT_TYPE;
using tarnex::tcx::WMC_SKIP_CHUNKS;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr char kUrl[] = "http://site.example/";
const std::string kHeader11 = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

class ExtendableStrategyTest : public ::testing::Test {
 protected:
  ExtendableStrategyTest() {
    tcx_engine_create(tracer.shared, &engine);
    options = *engineOptions();
    strategy = std::make_unique<TestStrategy>(engine, &options);
    tracer->Clear();
  }
  ~ExtendableStrategyTest() override {
    strategy.reset();
    tcx_engine_destroy(engine);
  }
  tcx_options* engineOptions() {
    static tcx_options defaults{95, 1, 3, 2};
    return &defaults;
  }
  // Detail traces of the strategy.
  std::vector<std::string> StrategyTraces() const {
    std::vector<std::string> out;
    for (const std::string& text : tracer->TextsAt(800)) {
      if (text.rfind("test strategy", 0) == 0) out.push_back(text);
    }
    return out;
  }
  CallLog& log() { return strategy->log; }

  rzk::test::SharedRecordingTracer tracer;
  tcx_engine* engine = nullptr;
  tcx_options options{};
  std::unique_ptr<TestStrategy> strategy;
};

TEST_F(ExtendableStrategyTest, FirstChunkRunsEveryStepWithItsSettingsInOrder) {
  EXPECT_EQ(strategy->Feed(kUrl, kHeader11, CHUNK_FIRST), TCX_OK);
  const std::string chunk = "chunk " + kHeader11;
  EXPECT_THAT(log().calls, ElementsAreArray(std::vector<std::string>{
                               "http: reset",
                               "http: set 0 text/html",
                               "http: set 1 utf-8",
                               "http: set 2 1024",
                               "http: set 3 60",
                               "http: set 4 http/x-response-get-1-1",
                               "extendable: set 2 8192",
                               "charset_in: reset",
                               "analyser: reset",
                               "http: " + chunk,
                               "http: get 5",
                               "http: get 6",
                               "charset_in: set 7 utf-8",
                               "charset_in: set 8 utf-8",
                               "http: take",
                               "charset_in: transform " + kHeader11,
                               "extendable: set 4 http/x-response-get-1-1",
                               "extendable: set 13 http://site.example/",
                               "extendable: " + chunk,
                               "extendable: get 5",
                               "analyser: set 4 http/x-response-get-1-1",
                               "analyser: set 12 text/x-script",
                               "strategy: configure http://site.example/",
                               "extendable: take",
                               "analyser: " + chunk + " 2",
                               "analyser: get 14",
                           }));
  EXPECT_EQ(strategy->analyser->lastContext, &strategy->chunkProperties());
  EXPECT_THAT(StrategyTraces(),
              ElementsAre("test strategy : content analysis on provided chunk",
                          "test strategy : get mime type [http/x-response-get-1-1]"));
}

TEST_F(ExtendableStrategyTest, LaterChunksResendTheirSettingsAndTheLastOneClearsAll) {
  ASSERT_EQ(strategy->Feed(kUrl, kHeader11, CHUNK_FIRST), TCX_OK);
  log().calls.clear();
  EXPECT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_OK);
  EXPECT_THAT(log().calls,
              ElementsAreArray(std::vector<std::string>{
                  "http: chunk body", "http: get 5", "http: get 6", "charset_in: set 7 utf-8",
                  "charset_in: set 8 utf-8", "http: take", "charset_in: transform body",
                  "extendable: set 4 http/x-response-get-1-1", "extendable: chunk body",
                  "extendable: get 5", "analyser: set 4 http/x-response-get-1-1",
                  "analyser: set 12 text/x-script", "strategy: configure (null)",
                  "extendable: take", "analyser: chunk body 3", "analyser: get 14"}));
  log().calls.clear();
  // The last chunk needs no data and still runs the whole chain.
  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_OK);
  EXPECT_THAT(log().calls,
              ElementsAreArray(std::vector<std::string>{"http: finish (null)",
                                                        "http: get 5",
                                                        "http: get 6",
                                                        "charset_in: set 7 utf-8",
                                                        "charset_in: set 8 utf-8",
                                                        "http: take",
                                                        "charset_in: finish (null)",
                                                        "extendable: set 4 http/x-response-get-1-1",
                                                        "extendable: finish (null)",
                                                        "extendable: get 5",
                                                        "analyser: set 4 http/x-response-get-1-1",
                                                        "analyser: set 12 text/x-script",
                                                        "strategy: configure (null)",
                                                        "extendable: take",
                                                        "analyser: chunk (null) 4",
                                                        "analyser: get 14",
                                                        "analyser: clear",
                                                        "http: clear",
                                                        "extendable: clear",
                                                        "charset_in: clear"}));
}

struct Refusal {
  const char* component;  // "http", "extendable", "charset_in", "analyser"
  bool get;               // getProperty refused, else setProperty
  std::uint32_t id;
  const char* header;  // first chunk
  const char* trace;   // after "test strategy"
};

class FirstRefusalTest : public ExtendableStrategyTest,
                         public ::testing::WithParamInterface<Refusal> {};

TEST_P(FirstRefusalTest, EndsTheStepWithThreeAfterItsTrace) {
  const Refusal& refusal = GetParam();
  const std::string who = refusal.component;
  FakeSettings* settings = who == "http"         ? &strategy->http->settings
                           : who == "extendable" ? &strategy->extendable->settings
                           : who == "charset_in" ? &strategy->transformer->settings
                                                 : &strategy->analyser->settings;
  (refusal.get ? settings->refuseGet : settings->refuseSet) = refusal.id;
  EXPECT_EQ(strategy->Feed(kUrl, refusal.header, CHUNK_FIRST), TCX_FAILED);
  ASSERT_FALSE(StrategyTraces().empty());
  EXPECT_EQ(StrategyTraces().back(), std::string("test strategy") + refusal.trace);
  // Nothing follows the refused call: not the step's later settings, not
  // the later steps.
  const std::string last = log().calls.back();
  EXPECT_EQ(
      last.rfind(who + ": " + (refusal.get ? "get " : "set ") + std::to_string(refusal.id), 0), 0u)
      << last;
}

const char kHeader10[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
const char kHeader[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    EverySetting, FirstRefusalTest,
    ::testing::Values(
        Refusal{"http", false, 0, kHeader, " : failed to set http detector wmc [0]"},
        Refusal{"http", false, 1, kHeader, " : failed to set http detector wmc [1]"},
        Refusal{"http", false, 2, kHeader, " : failed to set http detector wmc [2]"},
        Refusal{"http", false, 3, kHeader, " : failed to set http detector wmc [3]"},
        Refusal{"http", false, 4, kHeader, " : failed to set http detector wmc [4]"},
        Refusal{"extendable", false, 2, kHeader, " : failed to set ext detector wmc [2]"},
        Refusal{"http", true, 5, kHeader, " : failed to get detector wmc [5]"},
        Refusal{"http", true, 6, kHeader, " : failed to get detector wmc [6]"},
        Refusal{"charset_in", false, 7, kHeader, " : failed to set transformer wmc [7]"},
        Refusal{"charset_in", false, 8, kHeader, " : failed to set transformer wmc [8]"},
        Refusal{"extendable", false, 4, kHeader, " : failed to set ext detector wmc [4]"},
        Refusal{"extendable", false, 13, kHeader, " : failed to set ext detector wmc [13]"},
        Refusal{"extendable", true, 5, kHeader, " : failed to get ext detector wmc [5]"},
        Refusal{"http", true, 9, kHeader10, " : failed to get http detector wmc [9]"},
        Refusal{"analyser", false, 9, kHeader10, " : failed to set analyser wmc [9]"},
        Refusal{"analyser", false, 4, kHeader, " : failed to set analyser wmc [4]"},
        Refusal{"analyser", false, 12, kHeader, " : failed to set analyser wmc [12]"}));

TEST_F(ExtendableStrategyTest, MissingComponentsAreTracedAndFail) {
  struct Case {
    const char* remove;
    const char* trace;
  };
  for (const Case& c : {Case{"http", " : failed to get http detector"},
                        Case{"extendable", " : failed to get ext detector"},
                        Case{"charset_in", " : failed to get charset in transformer"},
                        Case{"analyser", " : failed to get analyser"}}) {
    SCOPED_TRACE(c.remove);
    strategy = std::make_unique<TestStrategy>(engine, &options);
    const std::string name = c.remove;
    if (name == "charset_in") {
      strategy->RemoveTransformer();
    } else if (name == "analyser") {
      strategy->RemoveAnalyser();
    } else {
      strategy->RemoveDetector(name);
    }
    tracer->Clear();
    EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_FAILED);
    EXPECT_EQ(StrategyTraces().back(), std::string("test strategy") + c.trace);
  }
}

TEST_F(ExtendableStrategyTest, ARequestIsSkippedUntilTheLastChunkClearsEverything) {
  EXPECT_EQ(strategy->Feed(kUrl, "GET / HTTP/1.1\r\n\r\n", CHUNK_FIRST), TCX_NO_DATA);
  EXPECT_TRUE(strategy->skipChunks());
  EXPECT_THAT(log().calls, IsEmpty());  // nothing reset, nothing asked
  EXPECT_EQ(StrategyTraces().back(),
            "test strategy : cannot analyse current mime type [http/x-request-get]");

  tracer->Clear();
  EXPECT_EQ(strategy->Feed(nullptr, "more", CHUNK_NEXT), TCX_NO_DATA);
  EXPECT_THAT(StrategyTraces(), ElementsAre("test strategy : content analysis on provided chunk",
                                            "test strategy : skipping all chunks"));
  EXPECT_THAT(log().calls, IsEmpty());

  // A middle chunk without data answers 1 before skip chunks is looked at.
  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_NEXT), TCX_FALSE);

  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_NO_DATA);
  // A request is no response: its "http" detector is not cleared.
  EXPECT_THAT(log().calls,
              ElementsAre("analyser: clear", "extendable: clear", "charset_in: clear"));
  EXPECT_FALSE(strategy->skipChunks());

  log().calls.clear();
  EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
  EXPECT_EQ(log().calls.front(), "http: reset");
}

TEST_F(ExtendableStrategyTest, ShortAndLowerCaseFirstChunksAreAnalysedAsResponses) {
  for (const char* first : {"GET /", "get / http/1.1\r\n", "http/1.1 200 OK\r\n"}) {
    SCOPED_TRACE(first);
    strategy = std::make_unique<TestStrategy>(engine, &options);
    EXPECT_EQ(strategy->Feed(kUrl, first, CHUNK_FIRST), TCX_OK);
    EXPECT_EQ(strategy->chunkType(), "http/x-response-get");
    EXPECT_EQ(strategy->log.Of("analyser").back(), "get 14");
  }
}

TEST_F(ExtendableStrategyTest, EverySourceOfSkipChunksEndsTheResponse) {
  struct Case {
    const char* name;
    TCX_ERROR firstResult;
    void (*arrange)(TestStrategy&);
    bool httpCleared = true;  // only once a response's pseudo type is known
  };
  const Case cases[] = {
      {"unsupported content type", TCX_NO_DATA,
       [](TestStrategy& s) { s.http->settings.texts[WMC_CONTENT_TYPE] = "image/png"; }},
      {"empty script id", TCX_OK,
       [](TestStrategy& s) { s.extendable->settings.texts[WMC_CONTENT_TYPE] = ""; }},
      {"analyser asks to skip", TCX_OK,
       [](TestStrategy& s) { s.analyser->settings.flags[WMC_SKIP_CHUNKS] = 1; }},
      {"URL pass asked to skip", TCX_NO_DATA, [](TestStrategy& s) { s.SetSkipChunks(true); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    strategy = std::make_unique<TestStrategy>(engine, &options);
    c.arrange(*strategy);
    EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), c.firstResult);
    EXPECT_TRUE(strategy->skipChunks());
    strategy->log.calls.clear();
    EXPECT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_NO_DATA);
    EXPECT_THAT(strategy->log.calls, IsEmpty());
    EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_NO_DATA);
    std::vector<std::string> cleared = {"analyser: clear", "http: clear", "extendable: clear",
                                        "charset_in: clear"};
    if (!c.httpCleared) cleared.erase(cleared.begin() + 1);
    EXPECT_EQ(strategy->log.calls, cleared);
    EXPECT_FALSE(strategy->skipChunks());
  }
}

TEST_F(ExtendableStrategyTest, UnsupportedContentTypeDropsTheCollectedBody) {
  strategy->http->settings.texts[WMC_CONTENT_TYPE] = "image/png";
  strategy->http->content = "collected";
  EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_NO_DATA);
  EXPECT_FALSE(strategy->http->content.has_value());
  EXPECT_THAT(log().Of("charset_in"), ElementsAre("reset"));
}

TEST_F(ExtendableStrategyTest, ADetectorThatWaitsHoldsTheChunkBackUntilItHandsContentOver) {
  strategy->http->chunkResult = TCX_FALSE;
  EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_FALSE);
  EXPECT_THAT(log().Of("charset_in"), ElementsAre("reset"));
  EXPECT_THAT(log().Of("extendable"), ElementsAre("set 2 8192"));

  strategy->http->chunkResult = TCX_OK;
  strategy->http->content = "first+second";
  EXPECT_EQ(strategy->Feed(nullptr, "second", CHUNK_NEXT), TCX_OK);
  EXPECT_EQ(log().Of("charset_in").back(), "transform first+second");
  EXPECT_THAT(log().Of("analyser"), ::testing::Contains("chunk first+second 3"));
}

TEST_F(ExtendableStrategyTest, ALastChunkWhoseDetectorFailsClearsNothing) {
  ASSERT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
  log().calls.clear();
  strategy->http->finishResult = TCX_INVALID_ARG;
  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_INVALID_ARG);
  EXPECT_THAT(log().calls, ElementsAre("http: finish (null)"));
}

TEST_F(ExtendableStrategyTest, DetectorResultsPassThroughOrThroughTheLastChunksClearing) {
  struct Case {
    TCX_ERROR detector;
    TCX_ERROR result;
    bool analysed;
  };
  for (const Case& c : {Case{TCX_FALSE, TCX_FALSE, false}, Case{TCX_FAILED, TCX_FAILED, false},
                        Case{TCX_NO_DATA, TCX_NO_DATA, false}, Case{TCX_OK, TCX_OK, true}}) {
    SCOPED_TRACE(c.detector);
    strategy = std::make_unique<TestStrategy>(engine, &options);
    ASSERT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
    strategy->log.calls.clear();
    strategy->extendable->finishResult = c.detector;
    EXPECT_EQ(strategy->Feed(nullptr, "tail", CHUNK_LAST), c.result);
    const std::vector<std::string> analyser = strategy->log.Of("analyser");
    EXPECT_EQ(std::count(analyser.begin(), analyser.end(), "chunk tail 4"), c.analysed ? 1 : 0);
    // 3, 9 and 0 reach the clearing of the last chunk; 1 does not.
    EXPECT_EQ(std::count(analyser.begin(), analyser.end(), "clear"),
              c.detector == TCX_FALSE ? 0 : 1);
  }
}

TEST_F(ExtendableStrategyTest, AFailedConversionClearsTheLastChunkAndAnswersThree) {
  ASSERT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
  strategy->transformer->result = TCX_INVALID_ARG;
  tracer->Clear();
  EXPECT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_FAILED);
  EXPECT_EQ(StrategyTraces().back(), "test strategy : charset transformation failed");
  log().calls.clear();
  EXPECT_EQ(strategy->Feed(nullptr, "tail", CHUNK_LAST), TCX_FAILED);
  EXPECT_THAT(log().Of("analyser"), ElementsAre("clear"));
}

TEST_F(ExtendableStrategyTest, AnAnalyserExceptionBecomesThreeWithATrace) {
  ASSERT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
  strategy->analyser->throwOnChunk = true;
  tracer->Clear();
  EXPECT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_FAILED);
  EXPECT_THAT(tracer->TextsAt(300), ElementsAre("Got high level exception: chunk exploded"));
  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_FAILED);
  EXPECT_EQ(log().calls.back(), "charset_in: clear");
}

TEST_F(ExtendableStrategyTest, TheAnalyserAnswersAfterEveryAnalysedChunk) {
  strategy->analyser->chunkResult = TCX_NO_DATA;
  EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_NO_DATA);
  strategy->analyser->chunkResult = TCX_FAILED;
  EXPECT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_FAILED);
}

TEST_F(ExtendableStrategyTest, OnlyHttp10ResponsesHandTheirContentLengthOn) {
  strategy->http->settings.numbers[WMC_CONTENT_LENGTH] = 1234;
  ASSERT_EQ(strategy->Feed(kUrl, kHeader10, CHUNK_FIRST), TCX_OK);
  ASSERT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_OK);
  const std::vector<std::string> calls = log().Of("analyser");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set 9 1234"), 2);

  strategy = std::make_unique<TestStrategy>(engine, &options);
  strategy->http->settings.numbers[WMC_CONTENT_LENGTH] = 1234;
  ASSERT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_OK);
  ASSERT_EQ(strategy->Feed(nullptr, "body", CHUNK_NEXT), TCX_OK);
  for (const std::string& call : strategy->log.calls) EXPECT_NE(call, "http: get 9");
}

TEST_F(ExtendableStrategyTest, AHeaderWithoutTextWaitsForTheBodyAndKeepsTheUrl) {
  // The header decided everything and hands over no text.
  strategy->http->content = "";
  EXPECT_EQ(strategy->Feed(kUrl, kHeader, CHUNK_FIRST), TCX_FALSE);
  EXPECT_THAT(log().Of("extendable"), ElementsAre("set 2 8192"));
  EXPECT_THAT(log().Of("analyser"), ElementsAre("reset"));

  EXPECT_EQ(strategy->Feed(nullptr, "<html>body", CHUNK_NEXT), TCX_OK);
  EXPECT_THAT(log().Of("extendable"),
              ElementsAre("set 2 8192", "set 4 http/x-response-get-1-1",
                          "set 13 http://site.example/", "chunk <html>body", "get 5", "take"));
  EXPECT_THAT(log().Of("strategy"), ElementsAre("configure http://site.example/"));
  EXPECT_EQ(log().Of("analyser").back(), "get 14");
}

TEST_F(ExtendableStrategyTest, AnalysedTextStopsAtItsBoundOnACharacterBoundary) {
  ASSERT_EQ(strategy->Feed(kUrl, "HTTP/1.1 200 OK\r\n\r\nx", CHUNK_FIRST), TCX_OK);
  const std::uint64_t first = strategy->analysedBytes();
  // Two-byte characters from an odd offset: the bound falls inside one.
  std::string text;
  while (text.size() < tarnex::tcx::ExtendableStrategy::kMaxAnalysedText) text += "\xD1\x8F";
  text = "a" + text;
  ASSERT_EQ(strategy->Feed(nullptr, text, CHUNK_NEXT), TCX_OK);
  const std::uint64_t room = tarnex::tcx::ExtendableStrategy::kMaxAnalysedText - first;
  const std::string expected = "chunk " + text.substr(0, room - (room - 1) % 2) + " 3";
  EXPECT_EQ(log().Of("analyser").end()[-2], expected);
  EXPECT_TRUE(strategy->skipChunks());
  EXPECT_EQ(StrategyTraces().back(), "test strategy : analysed text reached [1048576] bytes");
  log().calls.clear();
  EXPECT_EQ(strategy->Feed(nullptr, "more", CHUNK_NEXT), TCX_NO_DATA);
  EXPECT_THAT(log().calls, IsEmpty());
  EXPECT_EQ(strategy->Feed(nullptr, "", CHUNK_LAST), TCX_NO_DATA);
  EXPECT_EQ(strategy->analysedBytes(), 0u);
}

TEST_F(ExtendableStrategyTest, MimeTypesAreMatchedExactly) {
  struct Case {
    const char* type;
    bool unsupported;
  };
  const Case cases[] = {
      {"text/html", false},
      {"text/plain", false},
      {"text/xml-external-parsed-entity", false},
      {"application/json", false},
      {"application/x-www-form-urlencoded", false},
      {"application/xhtml+xml", true},
      {"Text/html", true},
      {"text/HTML", true},
      {"image/png", true},
      {"texthtml", true},
      {"text/html; charset=utf-8", true},
      {"text/html ", true},
      {"text/", true},
      {"/html", true},
      {"", true},
      {"application/html", true},
      {"text/http", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strategy->isUnsupportedMimeType(c.type), c.unsupported) << c.type;
  }
  strategy->SetMimeTable(nullptr);
  EXPECT_TRUE(strategy->isUnsupportedMimeType("text/html"));
}

TEST(PseudoTypeTest, FirstBytesGiveThePseudoType) {
  struct Case {
    const char* data;
    std::size_t size;
    const char* type;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK", 15, "http/x-response-get-1-0"},
      {"HTTP/1.1 200 OK", 15, "http/x-response-get-1-1"},
      {"HTTP/1.19", 9, "http/x-response-get-1-1"},  // nothing needed after a prefix
      {"HTTP/1.0", 8, "http/x-response-get-1-0"},
      {"HTTP/2 200", 10, "http/x-response-get"},
      {"http/1.1 200 OK", 15, "http/x-response-get"},  // case-sensitive
      {"<html><body>", 12, "http/x-response-get"},
      {"<HTML><BODY>", 12, "http/x-response-get"},
      {"<!DOCTYPE html>", 15, "http/x-response-get"},
      {"POST /form HTTP/1.1", 19, "http/x-request-post"},
      {"GET / HTTP/1.1", 14, "http/x-request-get"},
      {"GET /abc", 8, "http/x-request-get"},
      {"GET /ab", 7, "http/x-response-get"},  // fewer than 8 bytes: not matched
      {"HTTP/1.", 7, "http/x-response-get"},
      {"random bytes here", 17, "http/x-response-get"},
      {nullptr, 0, "http/x-response-get"},
      {nullptr, 100, "http/x-response-get"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(tarnex::tcx::guessHttpPseudoType(c.data, c.size), c.type)
        << (c.data != nullptr ? c.data : "(null)");
  }
}

TEST(PseudoTypeTest, TheTablesHoldTheirRowsInOrder) {
  std::vector<std::string> rows;
  for (const auto& row : tarnex::tcx::pseudoTypePrefixes) {
    rows.push_back(std::string(row.prefix) + " -> " + row.pseudoType);
  }
  EXPECT_THAT(rows,
              ElementsAre("HTTP/1.0 -> http/x-response-get-1-0",
                          "HTTP/1.1 -> http/x-response-get-1-1", "<html -> http/x-response-get",
                          "<HTML -> http/x-response-get", "<!DOCTYPE -> http/x-response-get",
                          "POST  -> http/x-request-post", "GET  -> http/x-request-get"));
  std::vector<std::string> mime;
  for (const auto* row = tarnex::tcx::mimeTypes; (*row)[0] != nullptr; ++row) {
    std::string line = (*row)[0];
    for (std::size_t i = 1; (*row)[i] != nullptr; ++i) line += std::string(" ") + (*row)[i];
    mime.push_back(line);
  }
  EXPECT_THAT(mime,
              ElementsAre("text html javascript plain richtext rtf tab-separated-values uri-list "
                          "xml xml-external-parsed-entity",
                          "application http javascript json rtf xml xml-dtd "
                          "xml-external-parsed-entity xmpp+xml xop+xml xslt+xml xv+xml "
                          "x-javascript x-www-form-urlencoded"));
}

}  // namespace
}  // namespace rzk::test
