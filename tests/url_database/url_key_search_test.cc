// The interpolating key search answers what std::lower_bound answers, on
// evenly spread keys and on crafted, badly spread ones, through the window
// of short arrays (33 to 256 keys) and the rounds of longer ones.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/hash/key_search.h"

namespace {

void ExpectLowerBound(const std::vector<uint64_t>& keys, uint64_t key) {
  const size_t expected =
      static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  ASSERT_EQ(expected, um::db::LowerBoundKey(keys.data(), keys.size(), key))
      << "size " << keys.size() << " key " << key;
}

void ExpectBatch(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& sought) {
  for (size_t start = 0; start < sought.size(); start += um::db::kMaxKeyBatch) {
    const size_t n = std::min(um::db::kMaxKeyBatch, sought.size() - start);
    size_t out[um::db::kMaxKeyBatch];
    um::db::LowerBoundKeys(keys.data(), keys.size(), sought.data() + start, n, out);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t key = sought[start + i];
      ASSERT_EQ(static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin()),
                out[i])
          << "size " << keys.size() << " key " << key;
    }
  }
}

void CheckAround(const std::vector<uint64_t>& keys, std::mt19937_64& random) {
  for (uint64_t k : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}, ~uint64_t{0} - 1})
    ExpectLowerBound(keys, k);
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 500) {
    ExpectLowerBound(keys, keys[i]);
    ExpectLowerBound(keys, keys[i] - 1);
    ExpectLowerBound(keys, keys[i] + 1);
  }
  for (int i = 0; i < 500; ++i) ExpectLowerBound(keys, random());

  // The batched search, with sought keys of every kind mixed in one batch.
  std::vector<uint64_t> sought = {0, ~uint64_t{0}};
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 300) {
    sought.push_back(keys[i]);
    sought.push_back(keys[i] + 1);
    sought.push_back(random());
  }
  ExpectBatch(keys, sought);
}

TEST(UrlKeySearch, MatchesLowerBound) {
  std::mt19937_64 random(64);
  for (size_t size : {0, 1, 2, 15, 16, 17, 31, 32, 33, 64, 100, 200, 255, 256, 257, 1000, 100000}) {
    SCOPED_TRACE(size);
    std::vector<uint64_t> even(size);
    for (auto& k : even) k = random();
    std::sort(even.begin(), even.end());
    CheckAround(even, random);

    // Duplicates: the first of equal keys is answered.
    std::vector<uint64_t> repeated(size);
    for (auto& k : repeated) k = random() % 7 * 0x2000000000000000ull;
    std::sort(repeated.begin(), repeated.end());
    CheckAround(repeated, random);

    // Badly spread: clustered at both ends, powers of two, all equal.
    std::vector<uint64_t> skewed(size);
    for (size_t i = 0; i < size; ++i) {
      skewed[i] = i % 3 == 0 ? i : i % 3 == 1 ? ~uint64_t{0} - i : uint64_t{1} << (i % 64);
    }
    std::sort(skewed.begin(), skewed.end());
    CheckAround(skewed, random);
    std::vector<uint64_t> same(size, 42);
    CheckAround(same, random);
  }
}

}  // namespace
