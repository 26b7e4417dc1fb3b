// Content sessions of one engine on several threads at once: they share the
// engine, both databases and the text services, and each gives every page
// the categories it gets alone. Run under ASan and TSan.

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/content/content_harness.h"
#include "tests/support/content/content_pages.h"

namespace rzk::test {
namespace {

// Categorizes one page alone, then lets eight threads categorize 25 responses each through the
// same harness and compares every result with the first. The pages differ in encoding and in how
// the charset is declared but must give the same three events, so one sorted list serves for all.
// Threads share only read-only data, the harness and an atomic counter, which is checked after the
// joins.
TEST(ContentThreadsTest, SessionsOnManyThreadsGiveEachPageItsCategories) {
  ContentHarness harness(TestScriptsImage(RZK_TEST_SCRIPTS_DIR));
  ASSERT_TRUE(harness.ok());
  struct Page {
    std::string header;
    std::string body;
  };
  const std::string utf8 = RussianPageUtf8();
  const std::string cp1251 = RussianPage1251(false);
  const std::string meta = RussianPage1251(true);
  const std::vector<Page> pages = {
      {ResponseHeader("text/html; charset=utf-8", utf8.size()), utf8},
      {ResponseHeader("text/html", utf8.size()), utf8},
      {ResponseHeader("text/html", cp1251.size()), cp1251},
      {ResponseHeader("text/html; charset=windows-1251", meta.size()), meta},
  };
  const ResponseCategories alone =
      harness.Categorize("http://t.example/", pages[0].header, pages[0].body, {}, 3, 0);
  ASSERT_EQ(alone.events.size(), 3u);
  std::vector<std::string> expected = alone.events;
  std::sort(expected.begin(), expected.end());

  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A fixed seed per thread makes its cuts repeatable and different from its neighbours'.
      std::mt19937 random(static_cast<unsigned>(t) + 1);
      for (int round = 0; round < kRounds; ++round) {
        // Adding the thread number makes neighbours work on different pages: in round 0, threads 0
        // to 3 take pages 0 to 3 and thread 4 starts again at 0.
        const Page& page = pages[(t + round) % pages.size()];
        std::vector<std::size_t> cuts;
        // Cuts lie inside the body: for 1000 bytes, random() % 999 gives 0 to 998, so 1 to 999.
        for (int i = 0; i < 6; ++i) cuts.push_back(1 + random() % (page.body.size() - 1));
        ResponseCategories got =
            harness.Categorize("http://t.example/", page.header, page.body, cuts, 3, 0);
        std::sort(got.events.begin(), got.events.end());
        if (!got.opened || got.events != expected) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace rzk::test
