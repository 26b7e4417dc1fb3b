// URL checkers on many threads at once over one committed database whose
// white and black hash sets are large enough to share one probe index, with
// black masks: every thread, making a checker per URL as the engine does,
// gets the single-threaded answers.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/threads/watchdog.h"
#include "url_database/create_check_factory.h"

namespace {

constexpr int kHashes = 3000;  // a side: well past the index's least key count
constexpr int kMasks = 300;

std::string Image() {
  rzk::test::ImageWriter writer;
  std::vector<uint16_t> links;
  for (uint8_t s = 0; s < 7; ++s) links.push_back(writer.AddSet({{uint8_t(s + 1), 60}}));
  for (int i = 0; i < kHashes; ++i) {
    writer.AddBlackHash("bh" + std::to_string(i) + ".example.com", links[i % links.size()]);
    writer.AddWhiteHash("wh" + std::to_string(i) + ".example.org");
  }
  for (int i = 0; i < kMasks; ++i) {
    rzk::test::AddBlackMask(writer, "*.mk" + std::to_string(i) + ".example.net/*",
                            links[i % links.size()]);
  }
  return writer.Build();
}

// Hash hits, mask hits and misses, with paths and queries.
std::vector<std::string> Urls() {
  std::vector<std::string> urls;
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i * 7 % (kHashes + 50));
    const std::string path = "/d" + std::to_string(i % 5) + "/p" + std::to_string(i) + "?q=1";
    switch (i % 4) {
      case 0:
        urls.push_back("http://www.bh" + n + ".example.com" + path);
        break;
      case 1:
        urls.push_back("http://wh" + n + ".example.org" + path);
        break;
      case 2:
        urls.push_back("http://cdn.mk" + std::to_string(i % (kMasks + 20)) + ".example.net" + path);
        break;
      default:
        urls.push_back("http://miss" + n + ".example.info" + path);
    }
  }
  return urls;
}

std::string Answer(um::easy::CheckFactoryI& factory, const std::string& url) {
  const boost::shared_ptr<um::easy::URLCheckerI> checker = factory.CreateURLChecker();
  const um::easy::CheckResult* result = checker->Check(url, nullptr);
  std::string out = std::to_string(result->verdict).append(":");
  for (const um::easy::URLMatch& m : *result->matches) {
    out.append(" ").append(std::to_string(m.category)).append("/");
    out.append(std::to_string(m.weight)).append(" ").append(m.text);
  }
  return out;
}

TEST(UrlCheckerThreads, CheckersOnManyThreadsGetTheSingleThreadedAnswers) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    const boost::shared_ptr<um::easy::CheckFactoryI> factory =
        anon::easy::CreateCheckFactory(kind, 0);
    ASSERT_EQ(factory->Load(rzk::test::MakeFile(Image())), um::db::LoadResult::Ok);
    ASSERT_EQ(factory->Commit(), um::db::LoadResult::Ok);
    const std::vector<std::string> urls = Urls();
    std::vector<std::string> expected;
    int found = 0;
    for (const std::string& url : urls) {
      expected.push_back(Answer(*factory, url));
      found += expected.back().rfind("0:", 0) != 0;
    }
    ASSERT_GT(found, static_cast<int>(urls.size()) / 2);  // hits of every kind, not only misses

    rzk::test::Watchdog watchdog(std::chrono::seconds(240));
    constexpr int kThreads = 8;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 3; ++round) {
          // Each thread starts elsewhere in the list, so different sets and
          // index lines are read at once.
          for (size_t k = 0; k < urls.size(); ++k) {
            const size_t i = (k + static_cast<size_t>(t) * 53) % urls.size();
            if (Answer(*factory, urls[i]) != expected[i]) ++mismatches[t];
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    watchdog.Stop();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  }
}

}  // namespace
