// The word path's pieces: the space finder lists every space on both of its
// paths, reading nothing past its range, and the piece gate hashes a piece
// alike from one 8-byte load and from the piece's own bytes.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/keyword/keyword_space_finder.h"
#include "url_database/keyword/keyword_word_gate.h"

namespace {

using um::db::KeywordSpaceFinder;
using um::db::KeywordWordGate;

std::vector<uint32_t> NaiveSpaces(const std::vector<uint8_t>& text, uint32_t base) {
  std::vector<uint32_t> spaces;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') spaces.push_back(base + static_cast<uint32_t>(i));
  }
  return spaces;
}

TEST(KeywordSpaceFinder, ListsEverySpaceOnBothPaths) {
  struct Case {
    const char* name;
    int space_per_mille;  // share of spaces among the bytes
  };
  const Case cases[] = {{"none", 0}, {"few", 20}, {"text", 150}, {"dense", 600}, {"all", 1000}};
  std::mt19937 rng(16);
  for (const Case& c : cases) {
    for (const uint32_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 2048u}) {
      // Exactly n bytes on the heap, so that a read past them is reported.
      std::vector<uint8_t> text(n);
      std::uniform_int_distribution<int> per_mille(0, 999), letter('a', 'z');
      for (uint8_t& b : text) {
        b = per_mille(rng) < c.space_per_mille ? ' ' : static_cast<uint8_t>(letter(rng));
      }
      const uint32_t base = 1000;
      const std::vector<uint32_t> expected = NaiveSpaces(text, base);
      for (const bool portable : {false, true}) {
        std::vector<uint32_t> out(n + KeywordSpaceFinder::kSlack);
        const size_t count =
            portable ? KeywordSpaceFinder::FindPortable(text.data(), n, base, out.data())
                     : KeywordSpaceFinder::Find(text.data(), n, base, out.data());
        out.resize(count);
        EXPECT_EQ(out, expected) << c.name << " n=" << n << (portable ? " portable" : "");
      }
    }
  }
}

TEST(KeywordWordGate, LoadedAndBytewiseHashesAgree) {
  // Pieces of every length to 40 (past 16, where the kept bytes and the
  // multiplier repeat), with anything behind them in the loaded word.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> buffer(64);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(byte(rng));
  for (size_t n = 0; n <= 40; ++n) {
    uint64_t word;
    std::memcpy(&word, buffer.data(), 8);
    EXPECT_EQ(KeywordWordGate::Hash(word, n), KeywordWordGate::HashOf(buffer.data(), n))
        << "n=" << n;
    std::vector<uint8_t> alone(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(KeywordWordGate::HashOf(alone.data(), n), KeywordWordGate::HashOf(buffer.data(), n))
        << "n=" << n;
  }
}

TEST(KeywordWordGate, HoldsEveryHashAdded) {
  for (const size_t keys : {1, 100, 1000, 100000}) {
    KeywordWordGate gate;
    gate.Reset(keys);
    std::mt19937_64 rng(keys);
    std::vector<uint64_t> hashes(keys);
    for (uint64_t& h : hashes) {
      h = rng();
      gate.Add(h);
    }
    size_t missing = 0;
    for (const uint64_t h : hashes) missing += gate.MayContain(h) ? 0 : 1;
    EXPECT_EQ(missing, 0u) << keys << " keys";
  }
}

}  // namespace
