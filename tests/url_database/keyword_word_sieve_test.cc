// The small sets' piece sieve: a piece is hashed alike from its loaded
// words and from its own bytes, the sieve holds what was added, and the walk
// over a text passes exactly the pieces that a naive split of the text finds
// in the sieve, on the vector path and on the portable one alike.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/keyword/keyword_sieve_walk.h"
#include "url_database/keyword/keyword_word_sieve.h"

namespace {

using um::db::KeywordSieveWalk;
using um::db::KeywordWordSieve;

uint64_t Load(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

TEST(KeywordWordSieve, LoadedAndBytewiseHashesAgree) {
  // Pieces of every length to 40, with anything behind them in the loaded
  // head word and anything before the tail word's piece.
  std::mt19937 rng(18);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> buffer(64);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(byte(rng));
  for (size_t n = 0; n <= 40; ++n) {
    const uint8_t* piece = buffer.data() + 8;
    const uint64_t tail = n > 8 ? Load(piece + n - 8) : Load(buffer.data());
    EXPECT_EQ(KeywordWordSieve::Hash(Load(piece), tail, n), KeywordWordSieve::HashOf(piece, n))
        << "n=" << n;
    std::vector<uint8_t> alone(piece, piece + n);
    EXPECT_EQ(KeywordWordSieve::HashOf(alone.data(), n), KeywordWordSieve::HashOf(piece, n))
        << "n=" << n;
  }
  // Long pieces alike in their first 8 bytes and their length.
  const char* alike[][2] = {{"distributed", "distributor"}, {"copyrights", "copyright."}};
  for (const auto& pair : alike) {
    EXPECT_NE(KeywordWordSieve::HashOf(reinterpret_cast<const uint8_t*>(pair[0]), 10),
              KeywordWordSieve::HashOf(reinterpret_cast<const uint8_t*>(pair[1]), 10))
        << pair[0];
  }
}

TEST(KeywordWordSieve, HoldsEveryHashAdded) {
  for (const bool pairs : {false, true}) {
    for (const size_t keys : {1u, 64u, 128u}) {
      KeywordWordSieve sieve;
      EXPECT_TRUE(sieve.empty());
      sieve.Reset();
      EXPECT_FALSE(sieve.empty());
      std::mt19937_64 rng(keys);
      std::vector<uint64_t> hashes(keys);
      for (uint64_t& h : hashes) {
        h = rng();
        pairs ? sieve.AddPair(h) : sieve.AddWord(h);
      }
      const auto held = [&](uint64_t h) {
        return pairs ? sieve.MayContainPair(h) : sieve.MayContainWord(h);
      };
      size_t missing = 0, passed = 0, other = 0;
      for (const uint64_t h : hashes) {
        missing += held(h) ? 0 : 1;
        other += (pairs ? sieve.MayContainWord(h) : sieve.MayContainPair(h)) ? 1 : 0;
      }
      for (int i = 0; i < 10000; ++i) passed += held(rng()) ? 1 : 0;
      EXPECT_EQ(missing, 0u) << keys << " keys";
      EXPECT_EQ(other, 0u) << keys << " keys in the other tables";
      EXPECT_LT(passed, 100u) << keys << " keys";  // under 1 per cent, as sized
    }
  }
}

using Call = std::tuple<uint32_t, uint32_t, uint32_t>;

void Record(void* calls, uint32_t previous, uint32_t start, uint32_t end) {
  static_cast<std::vector<Call>*>(calls)->emplace_back(previous, start, end);
}

// The pieces of `text` whose hash or pair hash the sieve may hold.
std::vector<Call> NaivePasses(const std::vector<uint8_t>& text, const KeywordWordSieve& sieve) {
  std::vector<Call> passes;
  uint32_t previous = 0, start = 0;
  uint64_t previous_hash = 0;
  for (uint32_t end = 0; end <= text.size(); ++end) {
    if (end < text.size() && text[end] != ' ') continue;
    const uint64_t hash = KeywordWordSieve::HashOf(text.data() + start, end - start);
    if (sieve.MayContainWord(hash) ||
        sieve.MayContainPair(KeywordWordSieve::PairHash(previous_hash, hash))) {
      passes.emplace_back(previous, start, end);
    }
    previous_hash = hash;
    previous = start;
    start = end + 1;
  }
  return passes;
}

TEST(KeywordSieveWalk, PassesThePiecesANaiveSplitFinds) {
  struct Case {
    const char* name;
    int max_piece;       // bytes of a piece, 0 to this
    int long_per_mille;  // pieces of 100 to 300 bytes: groups wider than the window
  };
  const Case cases[] = {{"short", 3, 0},
                        {"words", 12, 0},
                        {"long words", 24, 0},
                        {"some long", 10, 30},
                        {"many long", 10, 300}};
  std::mt19937 rng(19);
  for (const Case& c : cases) {
    for (const size_t length : {0u, 7u, 8u, 9u, 100u, 127u, 128u, 129u, 136u, 2047u, 2048u, 2056u,
                                2057u, 4200u, 20000u}) {
      std::uniform_int_distribution<int> letter('a', 'd'), piece(0, c.max_piece), per_mille(0, 999),
          long_piece(100, 300);
      std::vector<std::string> pieces;
      std::string written;
      while (written.size() < length) {
        const int n = per_mille(rng) < c.long_per_mille ? long_piece(rng) : piece(rng);
        std::string p;
        for (int i = 0; i < n; ++i) p += static_cast<char>(letter(rng));
        pieces.push_back(p);
        written += p + ' ';
      }
      written.resize(length);
      // Exactly its own bytes on the heap, so that a read past them is
      // reported.
      const std::vector<uint8_t> text(written.begin(), written.end());
      // Some of the text's pieces and pairs, and hashes of none.
      KeywordWordSieve sieve;
      sieve.Reset();
      for (size_t i = 0; i + 1 < pieces.size() && i < 40; i += 3) {
        const auto* a = reinterpret_cast<const uint8_t*>(pieces[i].data());
        const auto* b = reinterpret_cast<const uint8_t*>(pieces[i + 1].data());
        const uint64_t ha = KeywordWordSieve::HashOf(a, pieces[i].size());
        if (i % 2 == 0) {
          sieve.AddWord(ha);
        } else {
          sieve.AddPair(
              KeywordWordSieve::PairHash(ha, KeywordWordSieve::HashOf(b, pieces[i + 1].size())));
        }
      }
      std::mt19937_64 hashes(length);
      for (int i = 0; i < 20; ++i) {
        sieve.AddWord(hashes());
        sieve.AddPair(hashes());
      }
      const std::vector<Call> expected = NaivePasses(text, sieve);
      std::vector<Call> vector, portable;
      KeywordSieveWalk::Walk(text.data(), static_cast<uint32_t>(text.size()), sieve, Record,
                             &vector);
      KeywordSieveWalk::WalkPortable(text.data(), static_cast<uint32_t>(text.size()), sieve, Record,
                                     &portable);
      EXPECT_EQ(vector, expected) << c.name << " length=" << length;
      EXPECT_EQ(portable, expected) << c.name << " length=" << length;
    }
  }
}

}  // namespace
