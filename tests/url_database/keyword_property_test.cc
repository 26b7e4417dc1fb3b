// Over random keyword sets and texts, the matcher's hits equal those of a
// naive search: every occurrence of every keyword, the word-boundary rules,
// ordered by end position, then longer keywords first, then variants, then
// the pairs of each set; a repeated (text, variant) keeps its first record.

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/keyword/marked_walk.h"
#include "tests/url_database/keyword_fixture.h"

namespace {

using rzk::test::KeywordDatabase;

struct RandomKeyword {
  std::string text;  // without markers
  uint32_t variant;  // bit 0: bound at the start, bit 1: bound at the end
  std::vector<rzk::test::CategoryPair> pairs;
};

std::string WithMarkers(const std::string& text, uint32_t variant) {
  return ((variant & 1) ? "" : "*") + text + ((variant & 2) ? "" : "*");
}

// What the loader makes of a written record: one marker per end removed.
RandomKeyword Parse(const std::string& written) {
  RandomKeyword k;
  k.text = written;
  const bool leading = !written.empty() && written.front() == '*';
  const bool trailing = !written.empty() && written.back() == '*';
  if (trailing) k.text.pop_back();
  if (leading && !k.text.empty()) k.text.erase(0, 1);
  k.variant = (leading ? 0 : 1) | (trailing ? 0 : 2);
  return k;
}

std::vector<std::string> NaiveHits(const std::vector<RandomKeyword>& keywords,
                                   const std::string& text) {
  // text -> variant -> pairs of the first record loaded.
  std::map<std::string, std::map<uint32_t, std::vector<rzk::test::CategoryPair>>> table;
  for (const RandomKeyword& k : keywords) table[k.text].emplace(k.variant, k.pairs);
  std::vector<std::string> hits;
  for (size_t end = 1; end <= text.size(); ++end) {
    // Longer keywords first.
    std::vector<const std::string*> ending;
    for (const auto& [t, variants] : table) {
      if (t.size() <= end && text.compare(end - t.size(), t.size(), t) == 0) ending.push_back(&t);
    }
    std::sort(ending.begin(), ending.end(),
              [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (const std::string* t : ending) {
      const size_t start = end - t->size();
      const bool start_ok = start == 0 || text[start - 1] == ' ';
      const bool end_ok = end == text.size() || text[end] == ' ';
      for (const auto& [variant, pairs] : table[*t]) {
        if ((variant & 1) && !start_ok) continue;
        if ((variant & 2) && !end_ok) continue;
        const std::string shown = ((variant & 1) ? "" : "*") + *t + ((variant & 2) ? "" : "*");
        std::vector<rzk::test::CategoryPair> sorted = pairs;
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [category, weight] : sorted) {
          hits.push_back(std::to_string(category) + "/" + std::to_string(weight) + " " + shown +
                         "@" + std::to_string(start));
        }
      }
    }
  }
  return hits;
}

// Up to max_length characters, each one of the alphabet's tokens.
std::string RandomText(std::mt19937& rng, const std::vector<std::string>& alphabet,
                       size_t max_length) {
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (size_t n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
  return s;
}

// Every path gives the naive hits: a new matcher (through the table, through
// the packed nodes), one matcher reused across texts, and the automaton over
// every byte (table, nodes, a table with compact records, outputs found
// along the failure chains). The keywords' variants are drawn evenly, or
// with kBoundOnly every keyword is bound at both ends, so that the matcher
// takes its word path, or with kMostlyBound three in four are (the matcher
// takes the word path beside the marked texts' automaton where at most half
// the texts are marked, which is then also walked every other way).
// With `exact_lengths`, text t is cut to exact_lengths[t % size] bytes.
enum class Variants { kAny, kMostlyBound, kBoundOnly };

void RunRounds(uint32_t seed, const std::vector<std::string>& alphabet, size_t keyword_count,
               size_t keyword_length, int rounds, size_t text_length = 40, int texts = 20,
               Variants variants = Variants::kAny, const std::vector<size_t>& exact_lengths = {}) {
  const bool bound_only = variants == Variants::kBoundOnly;
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    std::vector<RandomKeyword> keywords;
    rzk::test::ImageWriter writer;
    std::uniform_int_distribution<size_t> count(1, keyword_count);
    std::uniform_int_distribution<int> variant(bound_only ? 3 : 0, 3), pair_count(1, 3),
        byte(0, 255), quarter(0, 3);
    const size_t n = count(rng);
    for (size_t i = 0; i < n; ++i) {
      std::string written;
      RandomKeyword k;
      do {
        const bool bound = variants == Variants::kMostlyBound && quarter(rng) != 0;
        written = WithMarkers(RandomText(rng, alphabet, keyword_length),
                              static_cast<uint32_t>(bound ? 3 : variant(rng)));
        k = Parse(written);
      } while (k.text.empty());
      for (int p = pair_count(rng); p > 0; --p) {
        k.pairs.emplace_back(static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)));
      }
      rzk::test::AddKeyword(writer, written, writer.AddSet(k.pairs));
      keywords.push_back(k);
    }
    KeywordDatabase db;
    ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
    ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
    // The whole set's table is built only where no word path serves.
    ASSERT_EQ(db.trie().transitions.empty(), db.trie().words.usable);
    if (bound_only) {
      ASSERT_TRUE(db.trie().words.usable);
      ASSERT_FALSE(db.trie().words.gate.empty());
    }
    // The word path without its gate, as a set too large for it runs, and
    // a small set's without its sieve, as processors without the vector
    // walk run it.
    um::db::KeywordTrie ungated = db.trie();
    ungated.words.gate = um::db::KeywordWordGate();
    um::db::KeywordTrie unsieved = db.trie();
    unsieved.words.sieve = um::db::KeywordWordSieve();
    const um::db::KeywordTrie compact = db.CompactTableVariant();
    const um::db::KeywordTrie chains = db.ChainVariant();
    // A set that mixes bound and marked texts: its marked automaton walked
    // every other way.
    std::vector<um::db::KeywordTrie> marked_walks;
    if (!db.trie().marked.empty()) {
      for (const rzk::test::MarkedWalk walk : rzk::test::kMarkedWalks) {
        marked_walks.push_back(rzk::test::WithMarkedWalk(db.trie(), walk));
      }
    }
    for (int t = 0; t < texts; ++t) {
      std::string text;
      if (exact_lengths.empty()) {
        text = RandomText(rng, alphabet, text_length);
      } else {
        const size_t n = exact_lengths[static_cast<size_t>(t) % exact_lengths.size()];
        while (text.size() < n) text += RandomText(rng, alphabet, n);
        text.resize(n);
      }
      const std::vector<std::string> expected = NaiveHits(keywords, text);
      const std::string shown = text.size() > 100 ? text.substr(0, 100) + "..." : text;
      ASSERT_EQ(db.Match(text), expected) << "round " << round << " text '" << shown << "'";
      ASSERT_EQ(db.MatchByNodes(text), expected) << "round " << round << " text '" << shown << "'";
      ASSERT_EQ(db.MatchReused(text), expected) << "round " << round << " text '" << shown << "'";
      ASSERT_EQ(db.MatchByAutomaton(text), expected) << "round " << round << " '" << shown << "'";
      ASSERT_EQ(db.MatchByAutomaton(text, true), expected)
          << "round " << round << " '" << shown << "'";
      ASSERT_EQ(db.MatchWith(compact, text), expected) << "round " << round << " '" << shown << "'";
      ASSERT_EQ(db.MatchWith(chains, text), expected) << "round " << round << " '" << shown << "'";
      if (bound_only) {
        ASSERT_EQ(db.MatchWith(ungated, text), expected)
            << "round " << round << " '" << shown << "'";
        ASSERT_EQ(db.MatchWith(unsieved, text), expected)
            << "round " << round << " '" << shown << "'";
      }
      for (size_t w = 0; w < marked_walks.size(); ++w) {
        ASSERT_EQ(db.MatchWith(marked_walks[w], text), expected)
            << "round " << round << " marked walk " << w << " '" << shown << "'";
      }
    }
  }
}

// Loads and commits `keywords`, each written with its markers.
void LoadKeywords(const std::vector<RandomKeyword>& keywords, KeywordDatabase& db) {
  rzk::test::ImageWriter writer;
  for (const RandomKeyword& k : keywords) {
    rzk::test::AddKeyword(writer, WithMarkers(k.text, k.variant), writer.AddSet(k.pairs));
  }
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
}

TEST(KeywordProperty, SmallAlphabetDenseOverlaps) { RunRounds(1, {"a", "b", " "}, 12, 4, 300); }

TEST(KeywordProperty, BoundKeywordsOnly) {
  RunRounds(6, {"a", "b", " "}, 12, 5, 300, 40, 20, Variants::kBoundOnly);
  RunRounds(7, {"ab", "ba", "a", " ", "  "}, 30, 4, 100, 200, 20, Variants::kBoundOnly);
}

TEST(KeywordProperty, BoundKeywordsAroundBlockEdges) {
  // Texts ending on either side of the word path's 64-byte blocks, of the
  // last 8 bytes it keys bytewise and of its 2048-byte chunks; pieces of
  // 0-3 bytes, and long ones whose first bytes and length modulo 16 match
  // a short keyword's ("a" and "a" followed by 16 letters).
  std::vector<size_t> lengths;
  for (const size_t edge : {8, 16, 64, 72, 128, 2048, 2056, 2112, 4104}) {
    for (const size_t n : {edge - 1, edge, edge + 1}) lengths.push_back(n);
  }
  RunRounds(9, {"a", "b", "ab", "c", " ", "  "}, 16, 3, 12, 0, 27, Variants::kBoundOnly, lengths);
  RunRounds(10, {"a", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq", " "}, 8, 3,
            8, 0, 27, Variants::kBoundOnly, lengths);
}

TEST(KeywordProperty, BoundKeywordsAroundTheSieveWindow) {
  // Small sets (in the sieve) over texts whose runs of eight pieces span
  // less and more than the 128 bytes that the vector walk picks the pieces'
  // bytes from: pieces of up to 130 bytes, long keywords alike in their
  // first eight bytes and length but not in their last ones.
  const std::string first(60, 'a'), second = std::string(59, 'a') + "b";
  RunRounds(13, {"a", "ab", "abcdefghij", "abcdefghik", first, second, " ", " "}, 12, 3, 20, 3000,
            10, Variants::kBoundOnly);
}

TEST(KeywordProperty, BoundKeywordsPastTheByteGate) {
  // Sets of up to 400 keywords: past 128 the gate keeps a bit a slot.
  RunRounds(11, {"a", "b", "c", "d", "e", "ab", "cd", "abc", " ", "  "}, 400, 3, 6, 300, 20,
            Variants::kBoundOnly);
}

TEST(KeywordProperty, BoundKeywordsPastTheL1Gate) {
  // 40k distinct words and two-word spans over four letters: a gate past
  // the 32k keys that fit L1, over texts of such pieces; the automaton is
  // the reference.
  std::mt19937 rng(12);
  const std::vector<std::string> letters = {"a", "b", "c", "d"};
  std::map<std::string, bool> seen;
  rzk::test::ImageWriter writer;
  const uint32_t set = writer.AddSet({{3, 4}});
  while (seen.size() < 40000) {
    std::string text = RandomText(rng, letters, 9);
    if (seen.size() % 4 == 0) text.append(" ").append(RandomText(rng, letters, 3));
    if (text.empty() || text.front() == ' ' || !seen.emplace(text, true).second) continue;
    rzk::test::AddKeyword(writer, text, set);
  }
  KeywordDatabase db;
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  ASSERT_TRUE(db.trie().words.usable);
  ASSERT_FALSE(db.trie().words.gate.empty());
  um::db::KeywordTrie ungated = db.trie();
  ungated.words.gate = um::db::KeywordWordGate();
  for (int t = 0; t < 3; ++t) {
    std::string text;
    while (text.size() < 3000) text += RandomText(rng, {"a", "b", "c", "d", " "}, 12) + " ";
    const std::vector<std::string> expected = db.MatchByAutomaton(text);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(db.Match(text), expected);
    EXPECT_EQ(db.MatchWith(ungated, text), expected);
  }
}

TEST(KeywordProperty, BoundSpansOfManyPieces) {
  // Long keywords of many pieces, some empty, over texts with space runs.
  RunRounds(8, {"a", "b", "ab", " ", "  "}, 12, 30, 100, 120, 20, Variants::kBoundOnly);
}

TEST(KeywordProperty, MostlyBoundSetsWithSomeMarkers) {
  RunRounds(15, {"a", "b", " "}, 12, 4, 200, 40, 20, Variants::kMostlyBound);
  RunRounds(16, {"ab", "b", "a", " ", "  "}, 40, 8, 40, 300, 10, Variants::kMostlyBound);
  // Long texts: the marked texts' automaton walks them as pieces.
  RunRounds(17, {"a", "b", " "}, 12, 6, 4, 40000, 2, Variants::kMostlyBound);
}

TEST(KeywordProperty, WideAlphabetManyKeywords) {
  // Enough distinct first bytes for full nodes with binary search.
  std::vector<std::string> alphabet = {" ", " "};
  for (char c = 'a'; c <= 'z'; ++c) alphabet.push_back(std::string(1, c));
  RunRounds(2, alphabet, 200, 6, 60);
}

TEST(KeywordProperty, InnerMarkersAndNonAsciiBytes) {
  RunRounds(3, {"a", "*", "\xC3\xA9", "\xF0\x9F\x98\x80", " "}, 10, 5, 200);
}

}  // namespace

TEST(KeywordProperty, MixedSetsWalkTheirMarkedTextsBesideTheWordPath) {
  // Bound texts on the word path, the others (any variant with a marker,
  // "b" among them: bound and marked at once) by their own automaton, the
  // hits merged in the automaton's order: at one end a marked text longer
  // and shorter than a bound one ("ab b" and "*b"), a span ending inside a
  // marked hit, texts short and long (walked as pieces side by side).
  const std::vector<RandomKeyword> keywords = {
      {"ab b", 3, {{1, 1}}}, {"b", 1, {{2, 2}}},      {"b", 3, {{3, 3}}},    {"b", 0, {{4, 4}}},
      {"ba", 2, {{5, 5}}},   {"a", 3, {{6, 6}}},      {"b ab", 0, {{7, 7}}}, {"ab", 3, {{8, 8}}},
      {"bab", 3, {{9, 9}}},  {"a ba", 1, {{10, 10}}},
  };
  KeywordDatabase db;
  ASSERT_NO_FATAL_FAILURE(LoadKeywords(keywords, db));
  ASSERT_TRUE(db.trie().words.usable);
  ASSERT_TRUE(db.trie().words.partial);
  ASSERT_FALSE(db.trie().marked.empty());
  std::mt19937 rng(14);
  std::string long_text;
  while (long_text.size() < 50000) long_text += RandomText(rng, {"a", "b", "ab", " ", " "}, 30);
  for (const std::string& text : {std::string("ab b"), std::string("bab ab b ba a ba"),
                                  std::string(" b  ab b ab"), long_text}) {
    const std::vector<std::string> expected = NaiveHits(keywords, text);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(db.Match(text), expected);
    EXPECT_EQ(db.MatchReused(text), expected);
    EXPECT_EQ(db.MatchByAutomaton(text), expected);
    for (const rzk::test::MarkedWalk walk : rzk::test::kMarkedWalks) {
      EXPECT_EQ(db.MatchWith(rzk::test::WithMarkedWalk(db.trie(), walk), text), expected)
          << static_cast<int>(walk);
    }
  }
}

TEST(KeywordProperty, SetsMostlyOfMarkedTextsAreLeftToTheWholeAutomaton) {
  const std::vector<RandomKeyword> keywords = {
      {"ab", 0, {{1, 1}}}, {"b", 2, {{2, 2}}}, {"a", 3, {{3, 3}}}};
  KeywordDatabase db;
  ASSERT_NO_FATAL_FAILURE(LoadKeywords(keywords, db));
  EXPECT_FALSE(db.trie().words.usable);
  EXPECT_TRUE(db.trie().marked.empty());
  for (const std::string text : {"a ab bab", "aab a b"}) {
    EXPECT_EQ(db.Match(text), NaiveHits(keywords, text));
  }
}

TEST(KeywordProperty, LongTextsWalkedAsPiecesSideBySide) {
  // Long enough to be cut into pieces; hits straddle the piece boundaries.
  RunRounds(4, {"a", "b", " "}, 12, 6, 6, 40000, 2);
  RunRounds(5, {"ab", "b", " ", "*"}, 8, 40, 3, 60000, 2);
}

TEST(KeywordProperty, ChainsPastTheReportListBudget) {
  // a, aa, ..., a^80: the state a^k reports k texts, too many to list for
  // every state, so the matcher follows the failure chains; over a short
  // text and a long one (walked as pieces side by side).
  std::vector<RandomKeyword> keywords;
  for (size_t n = 1; n <= 80; ++n) {
    keywords.push_back({std::string(n, 'a'), static_cast<uint32_t>(n % 4), {{1, 2}}});
  }
  KeywordDatabase db;
  ASSERT_NO_FATAL_FAILURE(LoadKeywords(keywords, db));
  ASSERT_FALSE(db.trie().transitions.empty());
  EXPECT_FALSE(db.trie().transitions.has_reports());
  std::string runs;
  while (runs.size() < 40000) runs += std::string(300, 'b') + " " + std::string(85, 'a');
  for (const std::string& text : {std::string(200, 'a') + " aaa a", runs}) {
    const std::vector<std::string> expected = NaiveHits(keywords, text);
    ASSERT_EQ(db.Match(text), expected);
    ASSERT_EQ(db.MatchWith(db.CompactTableVariant(), text), expected);
  }
}
