// Keyword sets whose transition tables are large: one of many byte classes
// and shallow states, so that a long text is walked as the largest number
// of pieces side by side, and one whose every state has a dense row, past
// the size walked as the fewest pieces. Their hits must equal those of the
// node walk.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/url_database/keyword_fixture.h"

namespace {

using rzk::test::KeywordDatabase;

// Printable ASCII without the '*' marker, and Latin-1 letters (two UTF-8
// bytes each): about 160 distinct bytes.
std::vector<std::string> WideAlphabet() {
  std::vector<std::string> alphabet;
  for (char c = 0x21; c < 0x7f; ++c) {
    if (c != '*') alphabet.push_back(std::string(1, c));
  }
  for (unsigned cp = 0xA0; cp <= 0xFF; ++cp) {
    alphabet.push_back(
        std::string{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))});
  }
  return alphabet;
}

// 12000 distinct keywords of 3 to 7 letters of `alphabet`, each with a
// random variant (so that the automaton walks every byte), in db; a long text
// of such words and keyword texts, so that hits (bounded by spaces or not)
// fall everywhere, across the pieces' boundaries too.
std::string BuildSetAndText(const std::vector<std::string>& alphabet, uint32_t seed,
                            KeywordDatabase& db) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(3, 7), variant(0, 3), percent(0, 99);
  rzk::test::ImageWriter writer;
  const uint16_t sets[] = {writer.AddSet({{1, 10}}), writer.AddSet({{2, 20}, {3, 30}})};
  std::set<std::string> seen;
  std::vector<std::string> texts;
  while (texts.size() < 12000) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += alphabet[letter(rng)];
    if (!seen.insert(text).second) continue;
    const int v = variant(rng);
    const std::string written = (v & 1 ? "" : "*") + text + (v & 2 ? "" : "*");
    rzk::test::AddKeyword(writer, written, sets[texts.size() % 2]);
    texts.push_back(text);
  }
  EXPECT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  EXPECT_EQ(db.Commit(), um::db::LoadResult::Ok);
  std::uniform_int_distribution<size_t> pick(0, texts.size() - 1);
  std::string text;
  while (text.size() < 300000) {
    if (percent(rng) < 40) {
      text += texts[pick(rng)];
    } else {
      for (int n = length(rng); n > 0; --n) text += alphabet[letter(rng)];
    }
    if (percent(rng) < 70) text += ' ';
  }
  return text;
}

TEST(KeywordLargeTable, ManyPiecesMatchTheNodeWalk) {
  KeywordDatabase db;
  const std::string text = BuildSetAndText(WideAlphabet(), 61, db);
  ASSERT_FALSE(db.trie().transitions.empty());
  ASSERT_TRUE(db.trie().transitions.large());
  const std::vector<std::string> by_table = db.Match(text);
  EXPECT_GT(by_table.size(), 1000u);
  EXPECT_EQ(by_table, db.MatchByNodes(text));
}

TEST(KeywordLargeTable, AllDenseTablePastTheSmallOneMatchesTheNodeWalk) {
  // 40 letters: every state gets a dense row, the table past the size that
  // is walked as the fewest pieces.
  std::vector<std::string> alphabet;
  for (char c = 'a'; c <= 'z'; ++c) alphabet.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) alphabet.push_back(std::string(1, c));
  for (const char c : {'-', '.', '_', '/'}) alphabet.push_back(std::string(1, c));
  KeywordDatabase db;
  const std::string text = BuildSetAndText(alphabet, 62, db);
  const um::db::KeywordTransitions& transitions = db.trie().transitions;
  ASSERT_FALSE(transitions.empty());
  ASSERT_TRUE(transitions.compact.empty());
  ASSERT_GT(transitions.table.size() * sizeof(uint32_t),
            anon::easy::DarEdeKeywordMatcher::kSmallTableBytes);
  const std::vector<std::string> by_table = db.Match(text);
  EXPECT_GT(by_table.size(), 1000u);
  EXPECT_EQ(by_table, db.MatchByNodes(text));
}

}  // namespace
