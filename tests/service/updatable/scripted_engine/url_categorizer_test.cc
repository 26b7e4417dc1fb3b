// The engine-backed URL categorizer over the scripted engine: its session,
// its verdicts and traces, its input checks and its failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/tcx.h"
#include "runtime/object/module_object_count.h"
#include "runtime/result/result_codes.h"
#include "service/inner_object_creation.h"
#include "service/tcx_engine.h"
#include "tests/service/adapters/scripted_engine/engine_fixture.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/verdict_summary.h"

namespace rzk::test {
namespace {

namespace svc = tn::web_content_categorizer_engine;
using scripted::Event;
using scripted::Journal;

class UrlCategorizerTest : public ScriptedEngineFixture {
 protected:
  svc::IUrlCategorizer* New() { return svc::NewUrlCategorizer(&tracer_, engine_); }

  static oru::result_t Categorize(svc::IUrlCategorizer* categorizer, const std::string& url,
                                  svc::Verdict* verdict) {
    const svc::UrlText text{url.data(), url.size()};
    return categorizer->CategorizeUrl(&text, verdict);
  }

  // The categorizer's own lines at `level`, and every line at 300.
  std::vector<TraceLine> LinesAt(std::uint32_t level) const {
    std::vector<TraceLine> lines;
    for (const TraceLine& line : tracer_.Lines()) {
      if (line.level == level && (level == 300 || line.text.rfind("UrlCategorizer: ", 0) == 0)) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(UrlCategorizerTest, OpensALegacyUrlSessionAndClosesItOnRelease) {
  svc::IUrlCategorizer* categorizer = New();
  EXPECT_EQ(engine_.use_count(), 2) << "the session holds a share of the engine";
  categorizer->Release();
  EXPECT_EQ(engine_.use_count(), 1);
  EXPECT_EQ(SessionCalls(),
            (Journal{"session_open -> s", "session_set_option s 3 1", "session_set_option s 4 1",
                     "session_start s", "session_close s"}));
}

TEST_F(UrlCategorizerTest, AnswersItsFacesAndTheMarker) {
  svc::IUrlCategorizer* categorizer = New();
  for (const oru::iid_t iid : {0u, 0x41e43d60u}) {
    void* face = nullptr;
    ASSERT_EQ(categorizer->QueryInterface(iid, &face), oru::kResultOk);
    EXPECT_EQ(face, categorizer);
    categorizer->Release();
  }
  void* marker = nullptr;
  ASSERT_EQ(categorizer->QueryInterface(0x35d0f35c, &marker), oru::kResultOk);
  EXPECT_NE(marker, nullptr);
  static_cast<oru::IObject*>(marker)->Release();
  void* other = nullptr;
  EXPECT_EQ(categorizer->QueryInterface(0xa7c52643, &other), oru::kErrorInterfaceNotSupported);
  EXPECT_EQ(other, nullptr);
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, ConstructionFailuresAreChecksAndLeaveNothingOpen) {
  struct Case {
    const char* function;
    TCX_ERROR answer;
    const char* source;
    std::int32_t line;
  };
  const Case cases[] = {
      {"tcx_session_open", TCX_FAILED, "tcx_engine", 130},
      {"tcx_session_set_option", TCX_INVALID_ARG, "tcx_session", 51},
      {"tcx_session_start", TCX_FAILED, "tcx_session", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    scripted::Plan(c.function, c.answer);
    EXPECT_TRUE(ThrowsCheck<oru::CheckFailedException>([&] { New(); }, c.source, c.line));
    EXPECT_EQ(scripted::LiveSessions(), 0);
    EXPECT_EQ(engine_.use_count(), 1);
  }
  EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
}

TEST_F(UrlCategorizerTest, NoEventGivesAnEmptyVerdictAndBothTraces) {
  svc::IUrlCategorizer* categorizer = New();
  svc::Verdict verdict;
  EXPECT_EQ(Categorize(categorizer, "http://example.com/", &verdict), oru::kResultOk);
  EXPECT_EQ(VerdictSummary(verdict), "- { } { }");
  ASSERT_EQ(LinesAt(800).size(), 1u);
  EXPECT_EQ(LinesAt(800)[0].text, "UrlCategorizer: Checking URL [http://example.com/]");
  ASSERT_EQ(LinesAt(700).size(), 1u);
  EXPECT_EQ(LinesAt(700)[0].text,
            "UrlCategorizer: Verdict for URL [http://example.com/]: whitelisted: false, "
            "conclusive categories: { }, possible categories: { }");
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, EventsBecomeTheSortedVerdict) {
  struct Case {
    std::vector<Event> events;
    const char* verdict;
    const char* traced;
  };
  const Case cases[] = {
      {{Category(7, 1), Category(3, 2), Category(7, 1)},
       "- { 3(2) 7(1) 7(1) } { }",
       "whitelisted: false, conclusive categories: { 3(2), 7(1), 7(1) }, possible categories: { }"},
      {{Category(9, 4)},
       "- { } { 9(1) }",
       "whitelisted: false, conclusive categories: { }, possible categories: { 9(1) }"},
      {{Category(5, 1), Category(0, 1), Category(6, 2)},
       "white { 6(2) } { }",
       "whitelisted: true, conclusive categories: { 6(2) }, possible categories: { }"},
      {{Category(12, 3), Category(12, 2)},
       "- { 12(0) 12(2) } { }",
       "whitelisted: false, conclusive categories: { 12(0), 12(2) }, possible categories: { }"},
  };
  svc::IUrlCategorizer* categorizer = New();
  for (const Case& c : cases) {
    tracer_.Clear();
    scripted::FireOn("tcx_session_check_url", c.events);
    svc::Verdict verdict;
    ASSERT_EQ(Categorize(categorizer, "http://a.example/", &verdict), oru::kResultOk);
    EXPECT_EQ(VerdictSummary(verdict), c.verdict);
    ASSERT_EQ(LinesAt(700).size(), 1u);
    EXPECT_EQ(LinesAt(700)[0].text,
              std::string("UrlCategorizer: Verdict for URL [http://a.example/]: ") + c.traced);
  }
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, EveryCallStartsFromAnEmptyBuilderAndReplacesTheCallersLists) {
  CountingAllocator allocator;
  svc::IUrlCategorizer* categorizer = New();
  svc::Verdict verdict;
  verdict.conclusiveCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.conclusiveCategories.push_back({44, 1});
  verdict.possibleCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.possibleCategories.push_back({45, 1});
  verdict.whitelisted = 1;
  EXPECT_EQ(allocator.LiveBlocks(), 2u);

  scripted::FireOn("tcx_session_check_url", {Category(8, 1)});
  ASSERT_EQ(Categorize(categorizer, "http://a.example/", &verdict), oru::kResultOk);
  EXPECT_EQ(VerdictSummary(verdict), "- { 8(1) } { }");
  EXPECT_EQ(allocator.LiveBlocks(), 0u) << "the caller's old lists are freed";
  EXPECT_EQ(allocator.RefCount(), 1u);

  ASSERT_EQ(Categorize(categorizer, "http://b.example/", &verdict), oru::kResultOk);
  EXPECT_EQ(VerdictSummary(verdict), "- { } { }") << "nothing carried over from the last URL";
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, EngineReceivesANulTerminatedCopyOfTheCountedText) {
  svc::IUrlCategorizer* categorizer = New();
  const char text[] = "http://a.example/REST";
  const svc::UrlText url{text, 17};
  svc::Verdict verdict;
  ASSERT_EQ(categorizer->CategorizeUrl(&url, &verdict), oru::kResultOk);
  const svc::UrlText empty{nullptr, 0};
  ASSERT_EQ(categorizer->CategorizeUrl(&empty, &verdict), oru::kResultOk);
  const Journal calls = SessionCalls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[4], "session_check_url s http://a.example/");
  EXPECT_EQ(calls[5], "session_check_url s ");
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, PasswordsAreMaskedInTracesOnly) {
  svc::IUrlCategorizer* categorizer = New();
  svc::Verdict verdict;
  ASSERT_EQ(Categorize(categorizer, "http://joe:s3cret@a.example/x", &verdict), oru::kResultOk);
  for (const TraceLine& line : tracer_.Lines()) {
    EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
  }
  EXPECT_EQ(LinesAt(800).at(0).text, "UrlCategorizer: Checking URL [http://joe:***@a.example/x]");
  EXPECT_EQ(SessionCalls().back(), "session_check_url s http://joe:s3cret@a.example/x");
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, BadHostInputIsRefusedBeforeTheEngine) {
  svc::IUrlCategorizer* categorizer = New();
  svc::Verdict verdict;
  const char text[] = "http://a.example/";
  const svc::UrlText good{text, 17};
  const svc::UrlText nullText{nullptr, 5};
  const svc::UrlText huge{text, (std::uint64_t{1} << 32) + 1};
  EXPECT_EQ(categorizer->CategorizeUrl(nullptr, &verdict), oru::kErrorInvalidArgument);
  EXPECT_EQ(categorizer->CategorizeUrl(&good, nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(categorizer->CategorizeUrl(&nullText, &verdict), oru::kErrorInvalidArgument);
  EXPECT_EQ(categorizer->CategorizeUrl(&huge, &verdict), oru::kErrorInvalidArgument);
  EXPECT_EQ(SessionCalls().size(), 4u) << "no URL reached the engine";
  EXPECT_TRUE(LinesAt(800).empty());
  EXPECT_TRUE(LinesAt(700).empty());
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, FailedCheckAnswersTheFrameworkCodeAndKeepsTheVerdict) {
  svc::IUrlCategorizer* categorizer = New();
  svc::Verdict verdict;
  verdict.conclusiveCategories.push_back({44, 1});
  for (const TCX_ERROR answer : {TCX_FALSE, TCX_FAILED, TCX_NO_DATA}) {
    SCOPED_TRACE(answer);
    tracer_.Clear();
    scripted::Plan("tcx_session_check_url", answer);
    EXPECT_EQ(Categorize(categorizer, "http://a.example/", &verdict), 0x80000151u);
    EXPECT_EQ(VerdictSummary(verdict), "- { 44(1) } { }");
    EXPECT_TRUE(LinesAt(700).empty()) << "no verdict trace";
    ASSERT_EQ(LinesAt(300).size(), 1u);
    EXPECT_NE(LinesAt(300)[0].text.find("tcx_session"), std::string::npos) << LinesAt(300)[0].text;
  }
  EXPECT_EQ(Categorize(categorizer, "http://a.example/", &verdict), oru::kResultOk)
      << "the categorizer works on";
  categorizer->Release();
}

TEST_F(UrlCategorizerTest, CategorizerOutlivesTheEnginesOtherOwners) {
  svc::IUrlCategorizer* categorizer = New();
  engine_.reset();
  EXPECT_EQ(scripted::LiveEngines(), 1);
  svc::Verdict verdict;
  EXPECT_EQ(Categorize(categorizer, "http://a.example/", &verdict), oru::kResultOk);
  categorizer->Release();
  EXPECT_EQ(scripted::LiveEngines(), 0);
  const Journal& log = scripted::Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].rfind("session_close s", 0), 0u);
  EXPECT_EQ(log.back(), "engine_destroy") << "the session closes before its engine";
}

}  // namespace
}  // namespace rzk::test
