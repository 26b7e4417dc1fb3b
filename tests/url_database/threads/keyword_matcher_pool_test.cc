// The keyword matcher pool behind a DarEde factory: a matcher given back is
// handed out again and answers as a new one, one whose vectors grew large is
// not kept, a matcher may outlive its factory, and threads taking, matching
// and giving back at once all get the single-threaded answers.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/threads/watchdog.h"
#include "url_database/create_check_factory.h"
#include "url_database/keyword/dar_ede_keyword_matcher.h"
#include "url_database/keyword/keyword_matcher_pool.h"

namespace {

std::string Image(const std::vector<std::string>& keywords) {
  rzk::test::ImageWriter writer;
  const uint16_t set = writer.AddSet({{7, 50}});
  for (const std::string& k : keywords) rzk::test::AddKeyword(writer, k, set);
  return writer.Build();
}

boost::shared_ptr<um::easy::CheckFactoryI> Committed(const std::vector<std::string>& keywords) {
  boost::shared_ptr<um::easy::CheckFactoryI> factory = anon::easy::CreateCheckFactory(1, 0);
  if (factory->Load(rzk::test::MakeFile(Image(keywords))) != um::db::LoadResult::Ok ||
      factory->Commit() != um::db::LoadResult::Ok) {
    return nullptr;
  }
  return factory;
}

std::string Render(um::easy::KeywordMatcherI& matcher, const std::string& text) {
  std::string out;
  for (const um::easy::KeywordMatch& m : *matcher.Match(
           reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()))) {
    out += m.text + "@" + std::to_string(m.offset) + " ";
  }
  return out;
}

size_t RetainedBytes(um::easy::KeywordMatcherI& matcher) {
  return static_cast<anon::easy::DarEdeKeywordMatcher&>(matcher).retained_bytes();
}

const std::vector<std::string> kKeywords = {"cat", "*dog*", "bird*", "*fish", "red fox", "*ox"};
const std::vector<std::string> kTexts = {
    "a cat and a hotdogs with birdseed and catfish",
    "the red fox and the red foxes and an ox",
    "cat cat cat dog",
    "",
};

TEST(KeywordMatcherPool, AGivenBackMatcherIsReusedAndAnswersAsNew) {
  auto factory = Committed(kKeywords);
  ASSERT_TRUE(factory);
  std::vector<std::string> expected;
  um::easy::KeywordMatcherI* first = nullptr;
  {
    auto matcher = factory->CreateKeywordMatcher();
    first = matcher.get();
    for (const std::string& t : kTexts) expected.push_back(Render(*matcher, t));
  }
  EXPECT_EQ(expected[0], "cat@2 *dog*@15 bird*@25 *fish@41 ");
  auto again = factory->CreateKeywordMatcher();
  EXPECT_EQ(again.get(), first);
  auto other = factory->CreateKeywordMatcher();  // the pool is empty: a new one
  EXPECT_NE(other.get(), first);
  for (size_t i = 0; i < kTexts.size(); ++i) {
    EXPECT_EQ(Render(*again, kTexts[i]), expected[i]);
    EXPECT_EQ(Render(*other, kTexts[i]), expected[i]);
  }
}

TEST(KeywordMatcherPool, AMatcherThatGrewLargeIsNotKept) {
  auto factory = Committed(kKeywords);
  ASSERT_TRUE(factory);
  std::string many;  // some 200,000 hits
  while (many.size() < 1000000) many += "cat ";
  {
    auto matcher = factory->CreateKeywordMatcher();
    EXPECT_EQ(matcher
                  ->Match(reinterpret_cast<const uint8_t*>(many.data()),
                          static_cast<uint32_t>(many.size()))
                  ->size(),
              250000u);
    EXPECT_GT(RetainedBytes(*matcher), anon::easy::KeywordMatcherPool::kMaxRetainedBytes);
  }
  // The next one is new (the address may be the same).
  auto next = factory->CreateKeywordMatcher();
  EXPECT_LT(RetainedBytes(*next), size_t{1024});
}

TEST(KeywordMatcherPool, AMatcherMayOutliveItsFactory) {
  auto factory = Committed(kKeywords);
  ASSERT_TRUE(factory);
  auto matcher = factory->CreateKeywordMatcher();
  Render(*matcher, kTexts[0]);
  factory.reset();
  matcher.reset();  // given back to a pool that only its matchers keep
}

// Over the whole set's automaton (kKeywords, mostly marked), over the word
// path beside the marked texts' automaton, and over the word path alone.
class ThreadsTakeMatchAndGiveBackAtOnce
    : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ThreadsTakeMatchAndGiveBackAtOnce, AndGetTheSingleThreadedAnswers) {
  auto factory = Committed(GetParam());
  ASSERT_TRUE(factory);
  std::vector<std::string> expected;
  {
    auto matcher = factory->CreateKeywordMatcher();
    for (const std::string& t : kTexts) expected.push_back(Render(*matcher, t));
  }
  rzk::test::Watchdog watchdog(std::chrono::seconds(240));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 300; ++round) {
        auto matcher = factory->CreateKeywordMatcher();
        const size_t i = static_cast<size_t>(k + round) % kTexts.size();
        if (Render(*matcher, kTexts[i]) != expected[i]) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  watchdog.Stop();
  EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeywordMatcherPool, ThreadsTakeMatchAndGiveBackAtOnce,
                         ::testing::Values(kKeywords,
                                           std::vector<std::string>{"cat", "red fox", "and", "the",
                                                                    "*dog*", "bird*", "*fish"},
                                           std::vector<std::string>{"cat", "red fox", "and", "the",
                                                                    "hotdogs"}));

}  // namespace
