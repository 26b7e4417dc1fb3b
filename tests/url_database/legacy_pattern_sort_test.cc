// The commit-time order of legacy pattern records through their keys, and
// the packed copies the trie build walks: both against the plain
// ComparePatterns sort over random records (escaped literals, wildcards,
// heads, long shared prefixes past the key's 14 symbols).

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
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
using um::db::mask::PackPatterns;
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
      if (escaped) symbols[-1 - static_cast<ptrdiff_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    }
  }
  return PatternRecord{symbols,
                       PatternRecord::MakeLengthWord(static_cast<uint32_t>(n), head, escaped),
                       maskId};
}

std::vector<PatternRecord> RandomRecords(std::mt19937& random,
                                         std::deque<std::vector<uint8_t>>& storage) {
  // Few symbols, so that patterns share prefixes and repeat.
  const uint32_t alphabet[] = {kCodeAnyRun,        kCodeAnyByte,       kCodeLiteral + 0,
                               kCodeLiteral + 1,   kCodeLiteral + 2,   kCodeLiteral + 'a',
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
    const uint32_t head = id % 5 == 0 ? std::min<uint32_t>(2, static_cast<uint32_t>(codes.size()))
                                      : 0;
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

TEST(LegacyPatternSort, PackedCopiesKeepCodesAndIdsInOrder) {
  std::mt19937 random(7);
  std::deque<std::vector<uint8_t>> storage;
  std::vector<PatternRecord> records = RandomRecords(random, storage);
  SortPatterns(records);
  std::vector<uint8_t> bytes;
  std::vector<PatternRecord> packed;
  PackPatterns(records, bytes, packed);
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

TEST(LegacyPatternSort, NoRecordsStayNone) {
  std::vector<PatternRecord> records;
  SortPatterns(records);
  EXPECT_TRUE(records.empty());
  std::vector<uint8_t> bytes;
  std::vector<PatternRecord> packed;
  PackPatterns(records, bytes, packed);
  EXPECT_TRUE(packed.empty());
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace rzk::test
