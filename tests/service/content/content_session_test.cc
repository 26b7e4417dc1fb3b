// ContentSession over the scripted engine: what it announces, what reaches
// the engine and when, the verdict, its input checks and its failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/tcx.h"
#include "runtime/exception/check_failed_exception.h"
#include "runtime/result/result_codes.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/content/session_fixture.h"
#include "tests/support/host/counting_allocator.h"

namespace rzk::test::content {
namespace {

using scripted::Journal;

constexpr const char* kHtmlHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n";

class ContentSessionTest : public SessionFixture {};

TEST_F(ContentSessionTest, AnnouncesTheResponseAndClosesOnRelease) {
  svc::IContentSession* session = New("http://example.com/a", "text/html", 100);
  EXPECT_EQ(engine_.use_count(), 2) << "the session holds a share of the engine";
  session->Release();
  EXPECT_EQ(engine_.use_count(), 1);
  EXPECT_EQ(
      SessionCalls(),
      (Journal{"session_open -> s", "session_set_option s 3 3", "session_set_option s 2 1",
               "session_set_option s 4 2", "session_start s",
               std::string("session_check_url_with_data s http://example.com/a ") + kHtmlHeader,
               "session_close s"}))
      << "no end of data on release";
}

TEST_F(ContentSessionTest, ResearchLevelAndAsapOptions) {
  const struct {
    std::int8_t level;
    std::int8_t asap;
    int levelSet;
  } cases[] = {{1, 0, 1}, {2, 1, 2},   {3, 1, 3},   {4, 5, 4},   {0, 1, 3},
               {5, 1, 3}, {-1, -1, 3}, {127, 0, 3}, {-128, 1, 3}};
  for (const auto& c : cases) {
    scripted::Log().clear();
    New("http://e.example/", "text/html", 1, c.level, c.asap)->Release();
    const Journal calls = SessionCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "session_set_option s 3 " + std::to_string(c.levelSet)) << int{c.level};
    EXPECT_EQ(calls[2], "session_set_option s 2 " + std::to_string(c.asap)) << int{c.level};
    EXPECT_EQ(calls[3], "session_set_option s 4 2");
  }
}

TEST_F(ContentSessionTest, AnEmptyContentTypeLeavesTheLineOutAndLineBreaksAreStripped) {
  New("http://e.example/", "", 0)->Release();
  New("http://e.example/", "text/html\r\nSet-Cookie: a=b", 9)->Release();
  Journal announced;
  for (const std::string& line : SessionCalls()) {
    if (line.rfind("session_check_url_with_data", 0) == 0) announced.push_back(line);
  }
  EXPECT_EQ(announced,
            (Journal{"session_check_url_with_data s http://e.example/ HTTP/1.1 200 OK\r\n"
                     "Content-Length: 0\r\n\r\n",
                     "session_check_url_with_data s http://e.example/ HTTP/1.1 200 OK\r\n"
                     "Content-Type: text/htmlSet-Cookie: a=b\r\nContent-Length: 9\r\n\r\n"}));
}

TEST_F(ContentSessionTest, ConstructionFailuresAreChecksAndLeaveNothingOpen) {
  struct Case {
    const char* function;
    std::vector<TCX_ERROR> answers;
    const char* source;
    std::int32_t line;
  };
  const Case cases[] = {
      {"tcx_session_open", {TCX_FAILED}, "tcx_engine", 130},
      {"tcx_session_set_option", {TCX_INVALID_ARG}, "tcx_session", 51},
      {"tcx_session_set_option", {TCX_OK, TCX_OK, TCX_UNSUPPORTED}, "tcx_session", 51},
      {"tcx_session_start", {TCX_STORAGE_MISSING}, "tcx_session", 24},
      {"tcx_session_check_url_with_data", {TCX_FALSE}, "tcx_session", 32},
      {"tcx_session_check_url_with_data", {TCX_FAILED}, "tcx_session", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + std::to_string(c.answers.size()));
    for (const TCX_ERROR answer : c.answers) scripted::Plan(c.function, answer);
    EXPECT_TRUE(ThrowsCheck<oru::CheckFailedException>([&] { New(); }, c.source, c.line));
    EXPECT_EQ(scripted::LiveSessions(), 0);
    EXPECT_EQ(engine_.use_count(), 1);
  }
  EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
}

TEST_F(ContentSessionTest, StartAnswersThatAreNoFailure) {
  for (const TCX_ERROR answer : {TCX_FALSE, TCX_NO_DATA}) {
    scripted::Plan("tcx_session_start", answer);
    svc::IContentSession* session = New();
    EXPECT_TRUE(WantMore(session, "text"));
    session->Release();
  }
}

TEST_F(ContentSessionTest, AnHtmlFirstChunkGoesToTheEngineAndWantMoreFollowsIt) {
  const struct {
    TCX_ERROR answer;
    bool wantMore;
  } cases[] = {{TCX_OK, true}, {TCX_NO_DATA, false}};
  for (const auto& c : cases) {
    scripted::Log().clear();
    svc::IContentSession* session = New();
    scripted::Plan("tcx_session_append_data", c.answer);
    EXPECT_EQ(WantMore(session, "<html><body>"), c.wantMore);
    EXPECT_EQ(DataCalls(), (Journal{"session_append_data s <html><body>"}));
    session->Release();
  }
}

TEST_F(ContentSessionTest, PlainTextNeverReachesTheEngine) {
  svc::IContentSession* session = New();
  EXPECT_TRUE(WantMore(session, std::string(3000, 't')));
  EXPECT_FALSE(WantMore(session, std::string(2000, 't')));
  bool wantMore = true;
  EXPECT_EQ(Append(session, "<html><body>", &wantMore), 0u);
  EXPECT_FALSE(wantMore) << "given up: a later chunk is ignored";
  EXPECT_EQ(DataCalls(), Journal{});
  session->Release();
}

TEST_F(ContentSessionTest, AMatchEndingBeyondByte4096IsNotFound) {
  svc::IContentSession* session = New();
  EXPECT_TRUE(WantMore(session, std::string(4094, 't')));
  EXPECT_FALSE(WantMore(session, "<html>"));
  EXPECT_EQ(DataCalls(), Journal{});
  session->Release();
}

TEST_F(ContentSessionTest, TheSnifferBoundsInASession) {
  const struct {
    std::vector<std::string> chunks;
    bool wantMore;       // after the last chunk
    std::size_t passed;  // bytes the engine received
  } cases[] = {
      {{std::string(4095, 't')}, true, 0},
      {{std::string(4096, 't')}, false, 0},
      {{std::string(4097, 't')}, false, 0},
      {{std::string(4090, 't') + "<html>"}, true, 4096},
      {{std::string(4090, 't') + "<html", ">" + std::string(6, 't')}, true, 4102},
      {{std::string(4091, 't') + "<html>"}, false, 0},
  };
  for (const auto& c : cases) {
    scripted::Log().clear();
    svc::IContentSession* session = New();
    bool wantMore = false;
    for (const std::string& chunk : c.chunks) wantMore = WantMore(session, chunk);
    EXPECT_EQ(wantMore, c.wantMore) << c.chunks[0].size();
    const Journal calls = DataCalls();
    if (c.passed == 0) {
      EXPECT_EQ(calls, Journal{}) << c.chunks[0].size();
    } else {
      ASSERT_EQ(calls.size(), 1u) << c.chunks[0].size();
      EXPECT_EQ(calls[0].size(), std::string("session_append_data s ").size() + c.passed);
    }
    session->Release();
  }
}

TEST_F(ContentSessionTest, ASplitTagSendsBothChunksTogetherThenChunksAsTheyCome) {
  svc::IContentSession* session = New();
  EXPECT_TRUE(WantMore(session, "<ht"));
  EXPECT_EQ(DataCalls(), Journal{});
  EXPECT_TRUE(WantMore(session, "ml><p>one"));
  EXPECT_TRUE(WantMore(session, "two"));
  EXPECT_TRUE(WantMore(session, ""));
  EXPECT_EQ(DataCalls(), (Journal{"session_append_data s <html><p>one", "session_append_data s two",
                                  "session_append_data s "}));
  session->Release();
}

TEST_F(ContentSessionTest, WhitelistingStopsFurtherContent) {
  svc::IContentSession* session = New();
  scripted::FireOn("tcx_session_append_data", {Category(5, 1), Category(0, 1)});
  EXPECT_FALSE(WantMore(session, "<html><body>")) << "the engine answered 0, the page is white";
  // A host that goes on anyway is told the same each time.
  scripted::FireOn("tcx_session_append_data", {Category(6, 2)});
  EXPECT_FALSE(WantMore(session, "more"));
  EXPECT_EQ(VerdictOf(session), "white { 6(2) } { }");
  session->Release();
}

TEST_F(ContentSessionTest, PossibleCategoriesLastOnlyUntilTheNextPass) {
  svc::IContentSession* session = New();
  scripted::FireOn("tcx_session_append_data", {Category(9, 4), Category(5, 2)});
  EXPECT_TRUE(WantMore(session, "<body>"));
  EXPECT_EQ(VerdictOf(session), "- { 5(2) } { 9(1) }");
  EXPECT_TRUE(WantMore(session, "more"));
  EXPECT_EQ(VerdictOf(session), "- { 5(2) } { }");
  scripted::FireOn("tcx_session_append_data", {Category(9, 4)});
  EXPECT_TRUE(WantMore(session, "more"));
  scripted::FireOn("tcx_session_end_of_data", {Category(8, 4)});
  EXPECT_EQ(session->EndOfData(), 0u);
  EXPECT_EQ(VerdictOf(session), "- { 5(2) } { 8(1) }");
  session->Release();
}

TEST_F(ContentSessionTest, EndOfDataReachesTheEngineWhateverTheSniffer) {
  const std::vector<std::vector<std::string>> bodies = {
      {}, {"plain"}, {std::string(5000, 't')}, {"<html>"}};
  for (const auto& body : bodies) {
    scripted::Log().clear();
    svc::IContentSession* session = New();
    for (const std::string& chunk : body) WantMore(session, chunk);
    EXPECT_EQ(session->EndOfData(), 0u);
    const Journal calls = DataCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "session_end_of_data s 0 null");
    session->Release();
  }
}

TEST_F(ContentSessionTest, ARepeatedEndOfDataReachesTheEngineAgain) {
  svc::IContentSession* session = New();
  EXPECT_EQ(session->EndOfData(), 0u);
  scripted::Plan("tcx_session_end_of_data", TCX_NO_DATA);
  EXPECT_EQ(session->EndOfData(), 0u);
  scripted::Plan("tcx_session_end_of_data", TCX_FALSE);
  EXPECT_EQ(session->EndOfData(), oru::kErrorExceptionHasNoResult);
  EXPECT_EQ(DataCalls().size(), 3u);
  ASSERT_EQ(LinesAt(300).size(), 1u);
  EXPECT_NE(LinesAt(300)[0].text.find("tcx_session"), std::string::npos) << LinesAt(300)[0].text;
  EXPECT_NE(LinesAt(300)[0].text.find("47"), std::string::npos) << LinesAt(300)[0].text;
  session->Release();
}

TEST_F(ContentSessionTest, AFailedAppendAnswersTheFrameworkCodeAndReleasesTheLock) {
  svc::IContentSession* session = New();
  scripted::Plan("tcx_session_append_data", TCX_FAILED);
  bool wantMore = true;
  EXPECT_EQ(Append(session, "<html>", &wantMore), oru::kErrorExceptionHasNoResult);
  ASSERT_EQ(LinesAt(300).size(), 1u);
  EXPECT_NE(LinesAt(300)[0].text.find("tcx_session"), std::string::npos);
  EXPECT_NE(LinesAt(300)[0].text.find("40"), std::string::npos);
  // Another thread gets the session: the mutex was let go.
  oru::result_t other = 1;
  std::thread([&] { other = session->EndOfData(); }).join();
  EXPECT_EQ(other, 0u);
  session->Release();
}

TEST_F(ContentSessionTest, AnInactiveSessionNeverCallsTheEngineAgain) {
  // The engine wants no content after the URL (TCX_NO_DATA), or the session
  // runs at research level 1, where the engine checks the URL only.
  const struct {
    TCX_ERROR urlAnswer;
    std::int8_t level;
  } cases[] = {{TCX_NO_DATA, 3}, {TCX_NO_DATA, 1}, {TCX_OK, 1}};
  for (const auto& c : cases) {
    scripted::Log().clear();
    scripted::Plan("tcx_session_check_url_with_data", c.urlAnswer);
    scripted::FireOn("tcx_session_check_url_with_data", {Category(12, 1), Category(13, 4)});
    svc::IContentSession* session = New("http://e.example/", "text/html", 10, c.level);
    bool wantMore = true;
    EXPECT_EQ(Append(session, "<html><body>", &wantMore), 0u);
    EXPECT_FALSE(wantMore);
    EXPECT_EQ(Append(session, "<html><body>", &wantMore), 0u);
    EXPECT_FALSE(wantMore);
    EXPECT_EQ(session->EndOfData(), 0u);
    EXPECT_EQ(session->EndOfData(), 0u);
    EXPECT_EQ(VerdictOf(session), "- { 12(1) } { 13(1) }") << "what the URL pass reported";
    EXPECT_EQ(DataCalls(), Journal{});
    session->Release();
  }
}

TEST_F(ContentSessionTest, GetVerdictIsStableAndTracedWithTheUrlMasked) {
  scripted::FireOn("tcx_session_check_url_with_data", {Category(12, 1)});
  svc::IContentSession* session = New("http://user:secret@example.com/p?q=1");
  scripted::FireOn("tcx_session_append_data", {Category(3, 2), Category(12, 3)});
  EXPECT_TRUE(WantMore(session, "<body>"));
  EXPECT_EQ(VerdictOf(session), "- { 3(2) 12(0) 12(1) } { }");
  EXPECT_EQ(VerdictOf(session), "- { 3(2) 12(0) 12(1) } { }");
  const std::vector<TraceLine> lines = LinesAt(700);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text,
            "ContentSession: Verdict for URL [http://user:***@example.com/p?q=1]: whitelisted: "
            "false, conclusive categories: { 3(2), 12(0), 12(1) }, possible categories: { }");
  EXPECT_EQ(lines[1].text, lines[0].text);
  session->Release();
}

TEST_F(ContentSessionTest, GetVerdictReplacesTheHostsListsThroughTheirAllocator) {
  CountingAllocator allocator;
  svc::IContentSession* session = New();
  svc::Verdict verdict;
  verdict.whitelisted = 1;
  verdict.conclusiveCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.conclusiveCategories.push_back({44, 1});
  verdict.possibleCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.possibleCategories.push_back({45, 1});
  ASSERT_EQ(allocator.LiveBlocks(), 2u);
  EXPECT_EQ(session->GetVerdict(&verdict), 0u);
  EXPECT_EQ(VerdictSummary(verdict), "- { } { }");
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.ForeignDeallocations(), 0u);
  EXPECT_EQ(allocator.RefCount(), 1u);
  session->Release();
}

TEST_F(ContentSessionTest, HostInputIsChecked) {
  svc::IContentSession* session = New();
  const auto* base = reinterpret_cast<const std::uint8_t*>(0x10000);
  const svc::ContentChunk bad[] = {
      {base + 1, base},             // end before begin
      {nullptr, base},              // a length without bytes
      {base, nullptr},              // end before begin
      {base, base + (1ull << 32)},  // over 4 GiB
      {base, base + (1ull << 40)},
  };
  for (const svc::ContentChunk& chunk : bad) {
    bool wantMore = true;
    EXPECT_EQ(session->AppendContent(&chunk, &wantMore), oru::kErrorInvalidArgument);
    EXPECT_TRUE(wantMore);
  }
  const svc::ContentChunk empty{nullptr, nullptr};
  bool wantMore = false;
  EXPECT_EQ(session->AppendContent(nullptr, &wantMore), oru::kErrorInvalidArgument);
  EXPECT_EQ(session->AppendContent(&empty, nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(session->GetVerdict(nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(session->AppendContent(&empty, &wantMore), 0u) << "an empty chunk is fine";
  EXPECT_TRUE(wantMore);
  EXPECT_EQ(DataCalls(), Journal{});
  session->Release();
}

TEST_F(ContentSessionTest, QueryInterfaceTable) {
  svc::IContentSession* session = New();
  for (const oru::iid_t iid : {0u, 0x4e3c80beu}) {
    void* face = nullptr;
    ASSERT_EQ(session->QueryInterface(iid, &face), 0u);
    EXPECT_EQ(face, session);
    session->Release();
  }
  for (const oru::iid_t iid : {0x41e43d60u, 0xa7c52643u, 0x35d0f35cu, 1u}) {
    void* face = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(session->QueryInterface(iid, &face), oru::kErrorInterfaceNotSupported);
    EXPECT_EQ(face, reinterpret_cast<void*>(0x1));
  }
  EXPECT_EQ(session->AddRef(), 2u);
  EXPECT_EQ(session->Release(), 1u);
  EXPECT_EQ(session->Release(), 0u);
}

}  // namespace
}  // namespace rzk::test::content
