// Content sessions under load, through the module's exports: threads that
// categorize pages with sessions of their own on one engine, and threads
// that share one session, for a fixed number of rounds. Every call answers
// 0 and every verdict is the page's. Run under ASan and TSan.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "tests/service/content/dlopen/encoded_page.h"
#include "tests/service/content/dlopen/page_fixture.h"

namespace rzk::test::content {
namespace {

// Puts the engine under concurrent load in two ways. In the first test eight threads each open a
// PageClient on the shared service_ and run the Pages() table through it, comparing each verdict
// with the one stored beside the body. In the second the main thread creates and starts one
// session, eight threads append to it and read its verdict together, and the main thread ends it
// after the join. Workers report through atomic counters, which the main thread checks once the
// threads have finished.
constexpr int kThreads = 8;
constexpr int kRounds = 12;

struct StressPage {
  std::string url;
  std::string contentType;
  std::string body;
  std::string verdict;
};

// The 3000 spaces make the UTF-8 page 3236 bytes long, so it arrives as seven chunks of 512 bytes
// but as a single chunk of 4096.
std::vector<StressPage> Pages() {
  std::string words;
  for (int i = 0; i < 6; ++i) words += "jackpot and казино and ";
  const std::string html = "<html><head><title>t</title></head><body><p>" + words + "</p>" +
                           std::string(3000, ' ') + "</body></html>";
  // The same words give different verdicts by host and type: plain text keeps just the URL's
  // 14(1), and JSON loses even the 12(1) that the first page gets from the same host.
  return {
      {"http://news.example/1", "text/html; charset=utf-8", html, "- { 11(2) 12(1) 21(2) } { }"},
      {"http://example.org/2", "text/html; charset=windows-1251", Encode(html, "windows-1251"),
       "- { 11(2) 21(2) } { }"},
      {"http://school.example/3", "text/html", html, "white { } { }"},
      {"http://shop.example/4", "text/plain", words + std::string(5000, ' '), "- { 14(1) } { }"},
      {"http://news.example/5", "application/json", html, "- { } { }"},
  };
}

class PageStressTest : public PageFixture {};

TEST_F(PageStressTest, SessionsOfTheirOwnOnSeveralThreads) {
  tracer_.TraceUpTo(300);
  const std::vector<StressPage> pages = Pages();
  std::atomic<int> mismatches{0};
  // One slot per thread, sized before the threads start, so a worker can write its own slot
  // without a lock.
  std::vector<std::string> firstMismatch(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the thread runs; what is captured
    // by reference outlives the join.
    threads.emplace_back([&, t] {
      host::PageClient client;
      if (client.Open(service_.get()) != oru::kResultOk) {
        ++mismatches;
        return;
      }
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t p = 0; p < pages.size(); ++p) {
          // Each thread starts at another offset, so different pages are in flight together:
          // thread 3 takes pages 3, 4, 0, 1, 2.
          const StressPage& page = pages[(p + static_cast<std::size_t>(t)) % pages.size()];
          const std::uint64_t chunk = 512u << (round % 4);
          svc::Verdict verdict;
          const oru::result_t result =
              client.Categorize({page.url, page.contentType, page.body}, chunk, &verdict);
          const std::string got = result == 0 ? VerdictSummary(verdict) : "failed";
          // The counter rises only on a wrong verdict, and only the thread that raises it from 0
          // records its text.
          if (got != page.verdict && mismatches++ == 0) {
            firstMismatch[t] = page.url + ": " + got;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0) << ::testing::PrintToString(firstMismatch) << Errors();
}

TEST_F(PageStressTest, OneSessionFedFromSeveralThreads) {
  tracer_.TraceUpTo(300);
  for (int round = 0; round < kRounds; ++round) {
    svc::HttpResponseInfo response;
    response.url = oru::string_t("http://example.org/shared");
    response.contentType = oru::string_t("text/html; charset=utf-8");
    response.contentLength = 0;
    const svc::ContentSessionOptions options;
    host::Ref<svc::IContentSession> session;
    ASSERT_EQ(client_.factory()->CreateResponseContentSession(&response, &options, session.Out()),
              oru::kResultOk);
    const std::string head = "<html><body>";
    const std::string piece = " jackpot ";
    bool wantMore = false;
    const auto* h = reinterpret_cast<const std::uint8_t*>(head.data());
    const svc::ContentChunk first{h, h + head.size()};
    // The markup goes in before a worker exists, so it precedes the pieces however the threads
    // interleave.
    ASSERT_EQ(session->AppendContent(&first, &wantMore), oru::kResultOk);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        const svc::ContentChunk chunk{bytes, bytes + piece.size()};
        for (int i = 0; i < 20; ++i) {
          bool more = false;
          // The session must still want data after each of the 160 appends. The verdict read in
          // between is checked for its result code alone, as its content depends on how far the
          // other threads have got.
          if (session->AppendContent(&chunk, &more) != oru::kResultOk || !more) ++failures;
          svc::Verdict verdict;
          if (session->GetVerdict(&verdict) != oru::kResultOk) ++failures;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << Errors();
    ASSERT_EQ(session->EndOfData(), oru::kResultOk);
    svc::Verdict verdict;
    ASSERT_EQ(session->GetVerdict(&verdict), oru::kResultOk);
    EXPECT_EQ(VerdictSummary(verdict), "- { 11(2) } { }");
  }
}

}  // namespace
}  // namespace rzk::test::content
