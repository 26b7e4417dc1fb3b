// The naive keyword search that the keyword fuzz target trusts: its rules
// on a table of cases, then its answers beside the matcher's on one image.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/keyword_section.h"
#include "tests/support/keyword/naive_keyword_search.h"
#include "tests/url_database/keyword_fixture.h"

namespace {

using rzk::test::NaiveKeywordSearch;

// Uses the same "category/weight text@offset" form as the fixture's Render, so that these strings
// compare directly with what KeywordDatabase::Match returns.
std::vector<std::string> Render(const std::vector<rzk::test::NaiveHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) {
    out.push_back(std::to_string(h.category) + "/" + std::to_string(h.weight) + " " + h.text + "@" +
                  std::to_string(h.offset));
  }
  return out;
}

// Every keyword is added with the single pair {1, 10}, hence the "1/10" that starts each expected
// hit. Hits are compared unsorted, so their order is checked too.
TEST(NaiveKeywordSearch, Rules) {
  const struct {
    std::vector<std::string> written;
    std::string text;
    std::vector<std::string> hits;
  } kCases[] = {
      {{"bet"}, "bet xbet bet", {"1/10 bet@0", "1/10 bet@9"}},
      {{"*bet"}, "xbet betx", {"1/10 *bet@1"}},
      {{"bet*"}, "xbet betx", {"1/10 bet*@5"}},
      {{"*bet*"}, "xbetx", {"1/10 *bet*@1"}},
      // One marker per end: the text keeps the others.
      {{"**a"}, "x*a", {"1/10 **a@1"}},
      // The first record of a (text, variant) keeps its pairs.
      {{"ab", "ab"}, "ab", {"1/10 ab@0"}},
      // Hits by end position; within one, by offset.
      {{"*b", "ab"}, "ab", {"1/10 ab@0", "1/10 *b@1"}},
      {{"b"}, "ab b", {"1/10 b@3"}},
      {{"a"}, "", {}},
  };
  for (const auto& c : kCases) {
    // A new search for each case, since added keywords accumulate.
    NaiveKeywordSearch naive;
    // Add must return true for a repeated keyword as well: the second "ab" is accepted yet yields
    // no second hit.
    for (const std::string& w : c.written) ASSERT_TRUE(naive.Add(w, {{1, 10}}));
    EXPECT_EQ(c.hits, Render(naive.Search(c.text))) << c.text;
  }
}

TEST(NaiveKeywordSearch, RefusesWhatLeavesNoByte) {
  NaiveKeywordSearch naive;
  // "**" loses one marker at each end, which leaves nothing to search for.
  for (const char* w : {"", "*", "**"}) EXPECT_FALSE(naive.Add(w, {{1, 10}})) << w;
  EXPECT_TRUE(naive.empty());
  // Here one '*' remains between the two markers, so the keyword is kept with a length of 1.
  EXPECT_TRUE(naive.Add("***", {{1, 10}}));
  EXPECT_EQ(1u, naive.longest());
}

TEST(NaiveKeywordSearch, AgreesWithTheMatcher) {
  const std::vector<std::string> written = {"sport", "*casino*", "bet*", "*ball", "a b", "\xD0\xB0"};
  rzk::test::ImageWriter writer;
  const uint16_t sets[] = {writer.AddSet({{2, 20}, {1, 10}}), writer.AddSet({{3, 30}})};
  NaiveKeywordSearch naive;
  for (size_t i = 0; i < written.size(); ++i) {
    // The parity of i picks the set here and the same pairs for the naive search below; the two
    // choices must stay in step. An even i gives two hits per occurrence, an odd one a single hit.
    rzk::test::AddKeyword(writer, written[i], sets[i % 2]);
    ASSERT_TRUE(naive.Add(written[i], i % 2 ? std::vector<std::pair<uint8_t, uint8_t>>{{3, 30}}
                                            : std::vector<std::pair<uint8_t, uint8_t>>{
                                                  {2, 20}, {1, 10}}));
  }
  rzk::test::KeywordDatabase db;
  ASSERT_EQ(um::db::LoadResult::Ok, db.Load(writer.Build()));
  ASSERT_EQ(um::db::LoadResult::Ok, db.Commit());
  const std::string text =
      "sport casinos bet betting football a b \xD0\xB0 sports xcasinox \xD0\xB0\xD0\xB0";
  std::vector<std::string> expected = Render(naive.Search(text));
  std::vector<std::string> got = db.Match(text);
  // Sorted, the lists are compared by content and number of hits, not by order.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
  // Two empty lists would also be equal.
  EXPECT_FALSE(expected.empty());
}

}  // namespace
