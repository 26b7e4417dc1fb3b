// A keyword set whose transition table is large (many byte classes and
// shallow states), so that a long text is walked as the larger number of
// pieces side by side; its hits must equal those of the node walk.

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

TEST(KeywordLargeTable, ManyPiecesMatchTheNodeWalk) {
  const std::vector<std::string> alphabet = WideAlphabet();
  std::mt19937 rng(61);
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
  KeywordDatabase db;
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  ASSERT_FALSE(db.trie().transitions.empty());
  ASSERT_TRUE(db.trie().transitions.large());

  // Words of random letters and keyword texts, so that hits (bounded by
  // spaces or not) fall everywhere, across the pieces' boundaries too.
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
  const std::vector<std::string> by_table = db.Match(text);
  EXPECT_GT(by_table.size(), 1000u);
  EXPECT_EQ(by_table, db.MatchByNodes(text));
}

}  // namespace
