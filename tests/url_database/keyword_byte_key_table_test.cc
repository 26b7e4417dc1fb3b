// The word index's exact table: keys found only under their own bytes, also
// when hashes collide; equal keys keep every value in the given order; the
// empty key is a key like any other.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/keyword/byte_key_table.h"

namespace {

using um::db::ByteKeyTable;

struct Case {
  std::string key;
  uint64_t hash;
  std::vector<uint32_t> values;  // expected; empty for a miss
};

TEST(ByteKeyTable, FindsKeysByTheirBytesAndKeepsValueOrder) {
  // One pool; keys by offset and length. "ab" twice (values 3, 1), "ba" and
  // "abc" under the same hash as "ab", and the empty key.
  const std::string pool = "abbaabc";
  const auto* bytes = reinterpret_cast<const uint8_t*>(pool.data());
  constexpr uint64_t kShared = 0x1234567800000007ull;
  std::vector<ByteKeyTable::Key> keys = {
      {kShared, 0, 2, 3}, {kShared, 2, 2, 4}, {kShared, 4, 3, 5}, {kShared, 4, 2, 1}, {99, 0, 0, 8},
  };
  ByteKeyTable table;
  table.Build(keys, bytes);
  const Case cases[] = {
      {"ab", kShared, {3, 1}}, {"ba", kShared, {4}}, {"abc", kShared, {5}}, {"", 99, {8}},
      {"aa", kShared, {}},     {"ab", kShared + 1, {}}, {"", kShared, {}},
  };
  for (const Case& c : cases) {
    const auto found =
        table.Find(c.hash, reinterpret_cast<const uint8_t*>(c.key.data()), c.key.size(), bytes);
    EXPECT_EQ(std::vector<uint32_t>(found.begin(), found.end()), c.values) << "'" << c.key << "'";
  }
}

TEST(ByteKeyTable, EmptyTableFindsNothing) {
  ByteKeyTable table;
  std::vector<ByteKeyTable::Key> none;
  table.Build(none, nullptr);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(table.Find(1, reinterpret_cast<const uint8_t*>("x"), 1, nullptr).empty());
}

}  // namespace
