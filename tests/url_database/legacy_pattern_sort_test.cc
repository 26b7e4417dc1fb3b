// The commit-time order of legacy pattern records through their keys, and
// the packed copies the trie build walks: both against the plain
// ComparePatterns sort over random records (escaped literals, wildcards,
// heads, long shared prefixes past the key's 14 symbols).

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/mask/legacy/pattern_record.h"
#include "url_database/mask/legacy/pattern_sort.h"

namespace rzk::test {
namespace {

using um::db::mask::ComparePatterns;
using um::db::mask::kCodeAnyByte;
using um::db::mask::kCodeAnyRun;
using um::db::mask::kCodeLiteral;
using um::db::mask::kStoredAnyByte;
using um::db::mask::kStoredAnyRun;
using um::db::mask::PackedPatterns;
using um::db::mask::PackPatterns;
using um::db::mask::PatternScratch;
using um::db::mask::PatternRecord;
using um::db::mask::SortPatterns;

std::vector<uint32_t> Codes(const PatternRecord& r) {
  std::vector<uint32_t> codes;
  for (uint32_t i = 0; i < r.length(); ++i) codes.push_back(r.CodeAt(i));
  return codes;
}

// Stores `codes` the way the load phase does and returns a record over them
// from `head` on.
PatternRecord Store(const std::vector<uint32_t>& codes, uint32_t head, uint32_t maskId,
                    std::deque<std::vector<uint8_t>>& storage) {
  bool escaped = false;
  for (uint32_t c : codes) escaped = escaped || (c >= kCodeLiteral && c - kCodeLiteral <= 2);
  const size_t n = codes.size();
  const size_t bitmap = escaped ? (n + 7) / 8 : 0;
  std::vector<uint8_t>& bytes = storage.emplace_back(bitmap + n + 1, 0);
  uint8_t* symbols = bytes.data() + bitmap;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = codes[i];
    if (c == kCodeAnyRun) {
      symbols[i] = kStoredAnyRun;
    } else if (c == kCodeAnyByte) {
      symbols[i] = kStoredAnyByte;
    } else {
      symbols[i] = static_cast<uint8_t>(c - kCodeLiteral);
      if (escaped)
        symbols[-1 - static_cast<ptrdiff_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    }
  }
  return PatternRecord{
      symbols, PatternRecord::MakeLengthWord(static_cast<uint32_t>(n), head, escaped), maskId};
}

std::vector<PatternRecord> RandomRecords(std::mt19937& random,
                                         std::deque<std::vector<uint8_t>>& storage) {
  // Few symbols, so that patterns share prefixes and repeat.
  const uint32_t alphabet[] = {kCodeAnyRun,        kCodeAnyByte,      kCodeLiteral + 0,
                               kCodeLiteral + 1,   kCodeLiteral + 2,  kCodeLiteral + 'a',
                               kCodeLiteral + 'b', kCodeLiteral + 255};
  std::uniform_int_distribution<int> symbol(0, 7);
  std::uniform_int_distribution<int> length(1, 34);
  std::uniform_int_distribution<int> plain(0, 3);
  const std::vector<uint32_t> prefix(24, kCodeLiteral + 'a');
  std::vector<PatternRecord> records;
  for (uint32_t id = 0; id < 600; ++id) {
    std::vector<uint32_t> codes;
    // Many start with a 24-symbol run longer than the key.
    if (id % 3 == 0) codes = prefix;
    const int n = length(random);
    const bool literalsOnly = plain(random) == 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t c = alphabet[symbol(random)];
      codes.push_back(literalsOnly && c < kCodeLiteral + 3 ? kCodeLiteral + 'b' : c);
    }
    const uint32_t head =
        id % 5 == 0 ? std::min<uint32_t>(2, static_cast<uint32_t>(codes.size())) : 0;
    records.push_back(Store(codes, head, id / 2, storage));
    // Every other mask repeats a pattern of an earlier one.
    if (id % 2 == 1 && !records.empty()) {
      const PatternRecord& earlier = records[random() % records.size()];
      records.push_back(Store(Codes(earlier), 0, id, storage));
    }
  }
  std::shuffle(records.begin(), records.end(), random);
  return records;
}

TEST(LegacyPatternSort, MatchesThePlainSortAndDeduplication) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    std::deque<std::vector<uint8_t>> storage;
    std::vector<PatternRecord> records = RandomRecords(random, storage);
    std::vector<PatternRecord> expected = records;
    std::sort(expected.begin(), expected.end(), [](const PatternRecord& a, const PatternRecord& b) {
      const int order = ComparePatterns(a, b);
      return order != 0 ? order < 0 : a.maskId < b.maskId;
    });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const PatternRecord& a, const PatternRecord& b) {
                                 return ComparePatterns(a, b) == 0;
                               }),
                   expected.end());
    SortPatterns(records);
    ASSERT_EQ(records.size(), expected.size()) << "seed " << seed;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].maskId, expected[i].maskId) << "seed " << seed << " at " << i;
      EXPECT_EQ(Codes(records[i]), Codes(expected[i])) << "seed " << seed << " at " << i;
    }
  }
}

// The naive reference: a stable sort by pattern and mask id, then the first
// record of every pattern.
std::vector<PatternRecord> ReferenceSort(std::vector<PatternRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const PatternRecord& a, const PatternRecord& b) {
                     const int order = ComparePatterns(a, b);
                     return order != 0 ? order < 0 : a.maskId < b.maskId;
                   });
  records.erase(std::unique(records.begin(), records.end(),
                            [](const PatternRecord& a, const PatternRecord& b) {
                              return ComparePatterns(a, b) == 0;
                            }),
                records.end());
  return records;
}

// Every code a pattern can hold: both wildcards and all 256 literals.
std::vector<uint32_t> AllCodes() {
  std::vector<uint32_t> codes = {kCodeAnyRun, kCodeAnyByte};
  for (uint32_t b = 0; b < 256; ++b) codes.push_back(kCodeLiteral + b);
  return codes;
}

struct SortCase {
  const char* name;
  uint32_t records;
  uint32_t maxLength;
  std::vector<uint32_t> alphabet;
  std::vector<uint32_t> prefix;  // shared by a share of the patterns
  uint32_t prefixShare;          // one in this many patterns starts with it
  uint32_t maskIds;              // ids drawn from 0 .. maskIds - 1
  uint32_t distinct;             // patterns drawn from this many (0: all new)
  bool variants = false;         // records also over parts of one stored sequence
};

TEST(LegacyPatternSort, GivesTheStableReferenceOrderAndSurvivors) {
  const uint32_t a = kCodeLiteral + 'a';
  const std::vector<uint32_t> letters = {kCodeLiteral + 'a', kCodeLiteral + 'b', kCodeLiteral + 'c',
                                         kCodeLiteral + '.', kCodeLiteral + '/'};
  const std::vector<uint32_t> wild = {kCodeAnyRun,      kCodeAnyByte,     kCodeLiteral + 0,
                                      kCodeLiteral + 1, kCodeLiteral + 2, a};
  const SortCase cases[] = {
      {"all symbols, lengths 0..20", 20000, 20, AllCodes(), {}, 1, 5000, 0},
      {"all symbols, short", 6000, 3, AllCodes(), {}, 1, 100, 0},
      {"equal keys, few patterns", 5000, 6, letters, {}, 1, 50, 7},
      {"equal keys, long patterns", 5000, 40, letters, std::vector<uint32_t>(30, a), 1, 20, 5},
      {"one pattern", 3000, 0, letters, {}, 1, 3, 1},
      {"prefix of 14", 8000, 12, letters, std::vector<uint32_t>(14, a), 1, 8000, 0},
      {"prefix of 13", 8000, 12, letters, std::vector<uint32_t>(13, a), 2, 8000, 0},
      {"prefix of 29", 8000, 12, letters, std::vector<uint32_t>(29, a), 1, 8000, 0},
      {"prefix of 70, wildcards and escapes", 8000, 20, wild, std::vector<uint32_t>(70, a), 2, 4000,
       0},
      {"all symbols, shared prefix", 20000, 20, AllCodes(), std::vector<uint32_t>(20, a), 3, 20000,
       0},
      // As the load phase makes them: a pattern, its tail-less form and their
      // head forms share one stored sequence.
      {"variants of one sequence", 12000, 12, letters, std::vector<uint32_t>(12, a), 2, 6000, 0,
       true},
      {"variants, wildcards and escapes", 12000, 30, wild, {}, 1, 6000, 0, true},
  };
  for (const SortCase& c : cases) {
    std::mt19937 random(c.records);
    std::uniform_int_distribution<size_t> symbol(0, c.alphabet.size() - 1);
    std::uniform_int_distribution<uint32_t> length(0, c.maxLength);
    std::uniform_int_distribution<uint32_t> id(0, c.maskIds - 1);
    std::vector<std::vector<uint32_t>> pool;
    for (uint32_t p = 0; p < std::max<uint32_t>(c.distinct, 1); ++p) {
      std::vector<uint32_t> codes;
      if (p % c.prefixShare == 0) codes = c.prefix;
      for (uint32_t n = length(random); n > 0; --n) codes.push_back(c.alphabet[symbol(random)]);
      pool.push_back(codes);
    }
    std::deque<std::vector<uint8_t>> storage;
    std::vector<PatternRecord> records;
    for (uint32_t r = 0; r < c.records; ++r) {
      std::vector<uint32_t> codes;
      if (c.distinct > 0) {
        codes = pool[random() % pool.size()];
      } else {
        if (r % c.prefixShare == 0) codes = c.prefix;
        for (uint32_t n = length(random); n > 0; --n) codes.push_back(c.alphabet[symbol(random)]);
      }
      // Some records see their codes from a head: same pattern, other
      // stored bytes (equal keys and ids that only the input order tells
      // apart).
      uint32_t head = 0;
      if (r % 4 == 1) {
        head = 1 + static_cast<uint32_t>(random() % 3);
        std::vector<uint32_t> withHead(head, kCodeLiteral + 'x');
        withHead.insert(withHead.end(), codes.begin(), codes.end());
        codes.swap(withHead);
      }
      const uint32_t maskId = id(random);
      records.push_back(Store(codes, head, maskId, storage));
      if (c.variants) {
        const PatternRecord full = records.back();
        const uint32_t count = full.count();
        const uint32_t tail = std::min<uint32_t>(count, static_cast<uint32_t>(random() % 4));
        const uint32_t h = std::min<uint32_t>(count - tail, 2);
        for (const auto& [n, hd] :
             {std::pair{count - tail, 0u}, std::pair{count - tail, h}, std::pair{count, h}}) {
          PatternRecord variant = full;
          variant.lengthWord = PatternRecord::MakeLengthWord(n, hd, full.escaped());
          records.push_back(variant);
        }
      }
    }
    const std::vector<PatternRecord> expected = ReferenceSort(records);
    SortPatterns(records);
    ASSERT_EQ(records.size(), expected.size()) << c.name;
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(records[i].symbols, expected[i].symbols) << c.name << " at " << i;
      ASSERT_EQ(records[i].lengthWord, expected[i].lengthWord) << c.name << " at " << i;
      ASSERT_EQ(records[i].maskId, expected[i].maskId) << c.name << " at " << i;
    }
  }
}

TEST(LegacyPatternSort, PackedCopiesKeepCodesAndIdsInOrder) {
  std::mt19937 random(7);
  std::deque<std::vector<uint8_t>> storage;
  std::vector<PatternRecord> records = RandomRecords(random, storage);
  // Packed over the scratch of the sort, which the packed copy overwrites.
  PatternScratch scratch;
  SortPatterns(records, scratch);
  const PackedPatterns result = PackPatterns(records, scratch);
  const std::span<const PatternRecord> packed = result.records;
  const std::span<const uint8_t> bytes = result.bytes;
  ASSERT_EQ(packed.size(), records.size());
  const uint8_t* previousEnd = bytes.data();
  for (size_t i = 0; i < packed.size(); ++i) {
    EXPECT_EQ(packed[i].head(), 0u);
    EXPECT_EQ(packed[i].maskId, records[i].maskId);
    EXPECT_EQ(Codes(packed[i]), Codes(records[i])) << "at " << i;
    EXPECT_EQ(ComparePatterns(packed[i], records[i]), 0);
    // One after another, in record order.
    EXPECT_GE(packed[i].symbols, previousEnd);
    previousEnd = packed[i].symbols + packed[i].length();
  }
  EXPECT_EQ(previousEnd, bytes.data() + bytes.size());
}

// The pack of sorted records fits the scratch the sort reserved, whether
// the records are short or their copies take more than the sort's items.
TEST(LegacyPatternSort, PackFitsTheScratchOfTheSort) {
  struct Case {
    const char* name;
    uint32_t records;
    uint32_t length;  // of every pattern, escaped
  };
  for (const Case c : {Case{"short", 500, 4}, Case{"long", 40, 300}}) {
    std::deque<std::vector<uint8_t>> storage;
    std::vector<PatternRecord> records;
    for (uint32_t r = 0; r < c.records; ++r) {
      std::vector<uint32_t> codes(c.length, kCodeLiteral + 1);
      for (uint32_t i = 0, v = r; i < c.length && v > 0; ++i, v /= 7) codes[i] += 'a' + v % 7;
      records.push_back(Store(codes, 0, r, storage));
    }
    PatternScratch scratch;
    SortPatterns(records, scratch);
    const void* const sorted = scratch.data();
    const uint64_t size = scratch.size();
    const PackedPatterns packed = PackPatterns(records, scratch);
    EXPECT_EQ(scratch.data(), sorted) << c.name;
    EXPECT_EQ(scratch.size(), size) << c.name;
    EXPECT_EQ(packed.records.size(), c.records) << c.name;
  }
}

TEST(LegacyPatternSort, NoRecordsStayNone) {
  std::vector<PatternRecord> records;
  SortPatterns(records);
  EXPECT_TRUE(records.empty());
  PatternScratch scratch;
  const PackedPatterns packed = PackPatterns(records, scratch);
  EXPECT_TRUE(packed.records.empty());
  EXPECT_TRUE(packed.bytes.empty());
}

}  // namespace
}  // namespace rzk::test
