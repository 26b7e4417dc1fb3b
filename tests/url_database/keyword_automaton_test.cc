// The packed keyword automaton byte for byte, and the matcher's hits with
// their word-boundary rules and order.

#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/url_database/keyword_fixture.h"
#include "url_database/keyword/keyword_nodes.h"
#include "url_database/keyword/pattern_list.h"
#include "url_database/load/load_arena.h"

namespace {

using rzk::test::KeywordDatabase;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Header of a node: kind bits and failure offset.
uint32_t Header(uint32_t kind, int32_t failure) {
  return kind | (static_cast<uint32_t>(failure) << 3);
}

// One image: each keyword (as written, markers included) with its own set.
struct Keyword {
  std::string text;
  std::vector<rzk::test::CategoryPair> pairs;
};

std::string ImageOf(const std::vector<Keyword>& keywords) {
  rzk::test::ImageWriter writer;
  for (const Keyword& k : keywords) rzk::test::AddKeyword(writer, k.text, writer.AddSet(k.pairs));
  return writer.Build();
}

void LoadAndCommit(KeywordDatabase& db, const std::vector<Keyword>& keywords) {
  ASSERT_EQ(db.Load(ImageOf(keywords)), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
}

TEST(KeywordAutomaton, WorkedImageOfAbAndAbc) {
  // Ten distinct sets so that ab and abc link to unique sets 5 and 9.
  rzk::test::ImageWriter writer;
  std::vector<uint16_t> links;
  for (uint8_t i = 0; i < 10; ++i) links.push_back(writer.AddSet({{i, 1}}));
  rzk::test::AddKeyword(writer, "abc", links[9]);
  rzk::test::AddKeyword(writer, "ab", links[5]);
  KeywordDatabase db;
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);

  EXPECT_THAT(db.trie().outputs, ElementsAre(0x28u, 5u, 0x38u, 9u));
  const std::vector<uint8_t>& n = db.trie().nodes;
  ASSERT_EQ(n.size(), 28u);
  EXPECT_EQ(Word(n, 0), Header(1, 0));
  EXPECT_EQ(n[4], 'a');
  EXPECT_EQ(Word(n, 5), Header(1, -5));
  EXPECT_EQ(n[9], 'b');
  EXPECT_EQ(Word(n, 10), Header(3, -10));
  EXPECT_EQ(n[14], 'c');
  EXPECT_EQ(Word(n, 15), 0u);
  EXPECT_EQ(Word(n, 19), Header(7, -19));
  EXPECT_EQ(Word(n, 23), 2u);
  EXPECT_EQ(n[27], 0);
}

TEST(KeywordAutomaton, FullNodesFailureTargetsAndChainBits) {
  // Keywords b, ab, ac, acd (no markers): the root is full (labels a, b);
  // a is full (labels b, c) without output; the leaf ab fails forward to b,
  // which lies behind it; ac is compact with output; acd is a leaf failing
  // to the root.
  KeywordDatabase db;
  LoadAndCommit(db, {{"b", {{1, 1}}}, {"ab", {{2, 2}}}, {"ac", {{3, 3}}}, {"acd", {{4, 4}}}});
  // Sorted texts ab, ac, acd, b: entries at words 0, 2, 4, 6.
  EXPECT_THAT(db.trie().outputs, ElementsAre(0x28u, 1u, 0x28u, 2u, 0x38u, 3u, 0x18u, 0u));
  const std::vector<uint8_t>& n = db.trie().nodes;
  // root full, 2 children: 15 bytes at 0; a full, 2 children: 15 at 15;
  // ab leaf 8 at 30; ac compact with output 9 at 38; acd leaf 8 at 47;
  // b leaf 8 at 55; 63 bytes, rounded to 64.
  ASSERT_EQ(n.size(), 64u);
  EXPECT_EQ(Word(n, 0), 0u);
  EXPECT_EQ(n[4], 1);  // two children
  EXPECT_EQ(n[5], 'a');
  EXPECT_EQ(n[6], 'b');
  EXPECT_EQ(Word(n, 7), 15u);
  EXPECT_EQ(Word(n, 11), 55u);
  EXPECT_EQ(Word(n, 15), Header(0, -15));
  EXPECT_EQ(n[20], 'b');
  EXPECT_EQ(n[21], 'c');
  EXPECT_EQ(Word(n, 22), 15u);                 // ab at 30
  EXPECT_EQ(Word(n, 26), 23u);                 // ac at 38
  EXPECT_EQ(Word(n, 30), Header(7, 55 - 30));  // ab fails forward to b
  EXPECT_EQ(Word(n, 34), 0u);
  EXPECT_EQ(Word(n, 38), Header(3, -38));
  EXPECT_EQ(n[42], 'd');
  EXPECT_EQ(Word(n, 43), 2u);
  EXPECT_EQ(Word(n, 47), Header(7, -47));
  EXPECT_EQ(Word(n, 51), 4u);
  EXPECT_EQ(Word(n, 55), Header(7, -55));
  EXPECT_EQ(Word(n, 59), 6u);

  // Over "ab" both ab and b end at 2: the longer first.
  EXPECT_THAT(db.Match("ab"), ElementsAre("2/2 ab@0"));  // b's start bound fails
  EXPECT_THAT(db.Match("acd b"), ElementsAre("4/4 acd@0", "1/1 b@4"));
}

TEST(KeywordAutomaton, ChainOutputBitOnInnerNodeFailingToAKeyword) {
  // *x* and *axy*: state ax has no output of its own but fails to x.
  KeywordDatabase db;
  LoadAndCommit(db, {{"*x*", {{1, 1}}}, {"*axy*", {{2, 2}}}});
  // Root full (a, x): 15 bytes; a compact inner 5 at 15; ax compact inner 5
  // at 20 with the chain bit; axy leaf at 25; x leaf at 33.
  const std::vector<uint8_t>& n = db.trie().nodes;
  ASSERT_EQ(n.size(), 44u);
  EXPECT_EQ(Word(n, 15), Header(1, -15));
  EXPECT_EQ(Word(n, 20), Header(1 | 4, 33 - 20));
  EXPECT_EQ(Word(n, 25), Header(7, -25));
  EXPECT_EQ(Word(n, 33), Header(7, -33));
  EXPECT_THAT(db.Match("axy"), ElementsAre("1/1 *x*@1", "2/2 *axy*@0"));
}

TEST(KeywordAutomaton, NodeTotalAboveTheLimitFailsAndLeavesTheArraysEmpty) {
  // One keyword of 53,687,091 bytes: a chain of 5-byte nodes whose total
  // passes 0xfffffff. The record points at bytes of the test's own, so the
  // build only has to size the walk before it refuses.
  const uint32_t length = 0xfffffff / 5 + 1;
  std::vector<uint8_t> bytes(length, 'a');
  um::db::LoadArena arena;
  um::db::PatternList list(arena);
  list.patterns().push_back(um::db::PatternList::Pattern{bytes.data(), length, 3});
  um::db::KeywordTrie trie;
  try {
    um::db::KeywordTrie::Build(list, trie);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Maximun supported packed AC trie size exceeded");
  }
  EXPECT_TRUE(trie.nodes.empty());
  EXPECT_TRUE(trie.outputs.empty());
}

TEST(KeywordMatcher, UshersFindsSheHeAndHersInOrder) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"*he*", {{1, 10}}}, {"*she*", {{2, 20}}}, {"*hers*", {{3, 30}}}});
  const std::vector<std::string> expected = {"2/20 *she*@1", "1/10 *he*@2", "3/30 *hers*@2"};
  EXPECT_THAT(db.Match("ushers"), ElementsAreArray(expected));
  EXPECT_THAT(db.MatchByNodes("ushers"), ElementsAreArray(expected));
}

TEST(KeywordMatcher, WordBoundaryVariants) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"sport", {{7, 70}, {8, 80}}}, {"*port", {{9, 90}}}, {"book*", {{5, 50}}}});
  struct Case {
    const char* text;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"sport shop", {"7/70 sport@0", "8/80 sport@0", "9/90 *port@1"}},
      {"sports", {}},                // both end bounds fail
      {"esport", {"9/90 *port@2"}},  // sport's start bound fails
      {"sport", {"7/70 sport@0", "8/80 sport@0", "9/90 *port@1"}},
      {"sport,", {}},  // only the space separates words
      {"sport\tx", {}},
      {"a sport\n", {}},
      {"a sport b", {"7/70 sport@2", "8/80 sport@2", "9/90 *port@3"}},
      {"bookshop", {"5/50 book*@0"}},
      {"abookshop", {}},  // book's start bound fails
      {"my book", {"5/50 book*@3"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(db.Match(c.text), ElementsAreArray(c.hits)) << c.text;
    EXPECT_THAT(db.MatchByNodes(c.text), ElementsAreArray(c.hits)) << c.text;
  }
}

TEST(KeywordMatcher, OneTextInTwoVariantsReportsVariantZeroFirst) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"cat", {{3, 3}}}, {"*cat*", {{1, 1}}}});
  EXPECT_THAT(db.trie().outputs, ElementsAre((3u << 4) | 0x9u, 1u, 0u));
  EXPECT_THAT(db.Match("a cat b"), ElementsAre("1/1 *cat*@2", "3/3 cat@2"));
  EXPECT_THAT(db.Match("a cats"), ElementsAre("1/1 *cat*@2"));
}

TEST(KeywordMatcher, NodesWithThreeAndFourChildrenFindEveryLabel) {
  for (const std::string labels : {"aceg", "ace"}) {
    std::vector<Keyword> keywords;
    for (size_t i = 0; i < labels.size(); ++i) {
      keywords.push_back({std::string("*x") + labels[i] + "*", {{static_cast<uint8_t>(i + 1), 1}}});
    }
    KeywordDatabase db;
    LoadAndCommit(db, keywords);
    // The node of x is full with one label per keyword.
    const std::vector<uint8_t>& n = db.trie().nodes;
    ASSERT_EQ(n[4 + 5], labels.size() - 1) << labels;
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string text = std::string("x") + labels[i];
      const std::string hit = std::to_string(i + 1) + "/1 *" + text + "*@0";
      EXPECT_THAT(db.Match(text), ElementsAre(hit)) << labels;
      EXPECT_THAT(db.MatchByNodes(text), ElementsAre(hit)) << labels;
    }
    for (const char* miss : {"xb", "xd", "xf", "xh", "x`"}) {
      EXPECT_THAT(db.MatchByNodes(miss), IsEmpty()) << labels << " " << miss;
    }
  }
}

TEST(KeywordMatcher, EmptyTextAndForeignBytesGiveNothing) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"*he*", {{1, 1}}}});
  EXPECT_THAT(db.Match(""), IsEmpty());
  EXPECT_THAT(db.Match("xyz 123"), IsEmpty());
  EXPECT_THAT(db.MatchByNodes("xyz 123"), IsEmpty());
}

TEST(KeywordMatcher, DatabaseWithoutKeywordsMatchesNothing) {
  KeywordDatabase db;
  rzk::test::ImageWriter writer;
  writer.AddBlackHash("a.b/", writer.AddSet({{1, 1}}));
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  EXPECT_TRUE(db.trie().nodes.empty());
  EXPECT_TRUE(db.trie().outputs.empty());
  EXPECT_THAT(db.Match("anything at all"), IsEmpty());
}

TEST(KeywordMatcher, ListIsReplacedByEveryMatch) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"*ab*", {{1, 1}}}});
  anon::easy::DarEdeKeywordMatcher matcher(db.trie(), db.database().categoryWeightSets());
  const auto* first = matcher.Match(reinterpret_cast<const uint8_t*>("abab"), 4);
  EXPECT_EQ(first->size(), 2u);
  const auto* second = matcher.Match(reinterpret_cast<const uint8_t*>("ab"), 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->size(), 1u);
  EXPECT_TRUE(matcher.Match(reinterpret_cast<const uint8_t*>("ab"), 0)->empty());
}

TEST(KeywordMatcher, EveryPairOfASetIsReportedDuplicatesIncluded) {
  KeywordDatabase db;
  LoadAndCommit(db, {{"*a*", {{4, 4}, {4, 4}}}, {"*ba*", {{2, 1}}}});
  EXPECT_THAT(db.Match("ba"), ElementsAre("2/1 *ba*@0", "4/4 *a*@1", "4/4 *a*@1"));
}

}  // namespace
