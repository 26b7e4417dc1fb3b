// URL-hash sets: packed set indexes, the run store, lookups of canonical
// slices with their matches, several images, and keys and indexes staying in
// step when a section fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/category/packed_set_indexes.h"
#include "url_database/db/database.h"
#include "url_database/hash/url_key.h"

namespace {

using rzk::test::ImageWriter;
using rzk::test::KeyOf;
using rzk::test::MakeFile;
using um::db::Database;
using um::db::LoadResult;
using um::db::PackedSetIndexes;
using um::db::URLHashSet;
using um::easy::URLMatch;

// BitLength gives the position of the highest set bit plus one, and 0 for the value 0. The pairs
// 3/4 and 7/8 sit on both sides of a power of two, where an off-by-one would show: 3 needs 2 bits,
// 4 needs 3.
TEST(PackedSetIndexesTest, BitLengths) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {0xFFFFFF, 24}, {0x7FFFFFFF, 31}};
  for (const auto& [value, bits] : cases)
    EXPECT_EQ(PackedSetIndexes::BitLength(value), bits) << value;
}

TEST(PackedSetIndexesTest, PacksAcrossWords) {
  PackedSetIndexes packed;
  // Four entries with 5 as the largest value, so the width is BitLength(5) = 3.
  packed.Assign(4, 5);
  const uint32_t values[] = {3, 0, 5, 1};
  for (size_t i = 0; i < 4; ++i) packed.Put(i, values[i]);
  EXPECT_EQ(packed.width(), 3u);
  // Entry i starts at bit i * 3, lowest bits first: 3 + (0 << 3) + (5 << 6) + (1 << 9) = 3 + 320 +
  // 512 = 0x343.
  EXPECT_EQ(packed.words(), std::vector<uint32_t>{0x343});
  EXPECT_EQ(packed.Get(2), 5u);

  PackedSetIndexes wide;
  wide.Assign(10, 100);  // width 7: 70 bits in 3 words
  EXPECT_EQ(wide.width(), 7u);
  EXPECT_EQ(wide.words().size(), 3u);
  // An entry fits in one word while its start bit within that word is at most 32 - 7 = 25. Entry 4
  // starts at bit 28, so its upper bits lie in the next word.
  EXPECT_EQ(wide.spillLimit(), 25u);
  // The values run from 127 down to 100. Those above the declared maximum of 100 still fit,
  // because the limit is the 7-bit width and not the maximum itself.
  for (uint32_t i = 0; i < 10; ++i) wide.Put(i, 127 - i * 3);
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_EQ(wide.Get(i), 127 - i * 3) << i;  // entry 4 spans bits 28..34

  PackedSetIndexes maximal;
  // At 31 bits an entry, entries 0 to 31 start at bit offsets 0, 31, 30 and so on down to 1, so
  // every possible split between two words is exercised before entry 32 is back at offset 0.
  maximal.Assign(33, 0x7FFFFFFF);
  for (uint32_t i = 0; i < 33; ++i) maximal.Put(i, 0x7FFFFFFF - i);
  for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(maximal.Get(i), 0x7FFFFFFF - i);
  // This maximum would need 32 bits, one more than the widest entry accepted.
  EXPECT_THROW(maximal.Assign(1, 0x80000000), std::out_of_range);

  PackedSetIndexes constant;
  // A constant assignment keeps just the count and the value; Get answers 9 without any packed
  // word behind it.
  constant.AssignConstant(5, 9);
  EXPECT_TRUE(constant.words().empty());
  EXPECT_EQ(constant.Get(4), 9u);
}

// Other tests look slices up through KeyOf, so the writer's key function must agree with the
// library's or those lookups would miss. The fixed value also catches a change made to both
// functions at once.
TEST(URLKeyTest, WriterKeysAreTheLibrarysKeys) {
  EXPECT_EQ(KeyOf("abc"), 0xc2303314e56f9746ull);
  const std::vector<std::string> slices = {"a", "a.b.c.d/x/y?z",
                                           "www.example.com/" + std::string(100, 'p')};
  for (const std::string& slice : slices) {
    EXPECT_EQ(KeyOf(slice), um::db::URLKey::Compute(slice.data(), slice.data() + slice.size()))
        << slice;
  }
}

struct HashFixture : testing::Test {
  HashFixture() : database(false) { rzk::test::AttachRecordingEngines(database); }
  // Keys from successive calls add up in the same database. Set indexes wait in the load phase
  // until Commit, so call Black only after committing.
  LoadResult Load(const std::string& image, rzk::test::FileFaults faults = {}) {
    return database.Load(MakeFile(image, faults), 1);
  }
  // The matches of one slice in the black set, or nullopt when not found.
  std::vector<URLMatch> Black(std::string_view slice, bool* found = nullptr) const {
    std::vector<URLMatch> matches;
    const URLHashSet& set = database.blackHashes();
    const size_t position = set.Find(KeyOf(slice));
    // A missing key and a key without pairs both return an empty vector; this flag tells them
    // apart.
    if (found) *found = position != URLHashSet::npos;
    if (position != URLHashSet::npos) {
      // The position found among the keys also selects the set index, which is why keys and
      // indexes must keep the same order. The slice bounds are passed along to become the text of
      // each match.
      set.AppendMatches(position, slice.data(), slice.data() + slice.size(),
                        database.categoryWeightSets(), matches);
    }
    return matches;
  }
  bool White(std::string_view slice) const {
    return database.whiteHashes().Find(KeyOf(slice)) != URLHashSet::npos;
  }

  Database database;
};

// Drops the text but keeps the order of the matches, so the comparisons below also check how a set
// is sorted.
std::vector<std::pair<uint32_t, uint32_t>> PairsOf(const std::vector<URLMatch>& matches) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (const URLMatch& match : matches) pairs.emplace_back(match.category, match.weight);
  return pairs;
}

TEST_F(HashFixture, CanonicalSlicesAnswerWithTheirSets) {
  ImageWriter writer;
  // The pairs are deliberately out of order and repeat category 9. They come back sorted by
  // category, then by weight: 2/95, 9/50, 9/100.
  const uint16_t adult = writer.AddSet({{9, 100}, {2, 95}, {9, 50}});
  const uint16_t news = writer.AddSet({{4, 80}});
  writer.AddBlackHash("a.b.c.d/x", adult);
  writer.AddBlackHash("c.d", news);
  writer.AddWhiteHash("good.example");
  writer.AddWhiteHash("good.example/safe");
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);

  const std::vector<URLMatch> directory = Black("a.b.c.d/x");
  EXPECT_EQ(PairsOf(directory),
            (std::vector<std::pair<uint32_t, uint32_t>>{{2, 95}, {9, 50}, {9, 100}}));
  for (const URLMatch& match : directory) EXPECT_EQ(match.text, "a.b.c.d/x");
  EXPECT_EQ(PairsOf(Black("c.d")), (std::vector<std::pair<uint32_t, uint32_t>>{{4, 80}}));
  bool found = true;
  // Find compares whole slices only. The shorter a.b.c.d/x is listed, yet the longer path misses,
  // so trying shorter slices is up to the caller.
  EXPECT_TRUE(Black("a.b.c.d/x/y", &found).empty());
  EXPECT_FALSE(found);
  EXPECT_TRUE(White("good.example"));
  EXPECT_TRUE(White("good.example/safe"));
  EXPECT_FALSE(White("c.d"));
  // A white key has no set: found, but nothing to report.
  std::vector<URLMatch> none;
  const size_t white = database.whiteHashes().Find(KeyOf("good.example"));
  const std::string text = "good.example";
  database.whiteHashes().AppendMatches(white, text.data(), text.data() + text.size(),
                                       database.categoryWeightSets(), none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(database.whiteHashes().indexes().count(), 0u);
}

TEST_F(HashFixture, OneSetForAllKeysStoresNoBits) {
  ImageWriter writer;
  // This unused set takes index 0, so the keys below share index 1 and a result of 0 by default
  // cannot pass for the right one.
  writer.AddSet({{1, 1}});
  const uint16_t only = writer.AddSet({{6, 60}});
  for (int i = 0; i < 100; ++i) writer.AddBlackHash("host" + std::to_string(i), only);
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  // All 100 keys have the same index, so the run is described by its constant and no packed block
  // is needed, even before Commit.
  EXPECT_FALSE(database.loadPhase()->blackHashes.chain.HasBlock());
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  const PackedSetIndexes& indexes = database.blackHashes().indexes();
  EXPECT_EQ(indexes.count(), 100u);
  EXPECT_EQ(indexes.width(), 0u);
  EXPECT_EQ(indexes.Get(57), 1u);
  EXPECT_EQ(PairsOf(Black("host42")), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 60}}));
}

// An image whose sets are categories 0..9 (set i = {(i, i)}), with black
// keys for `slices`, all linked to set `target`.
std::string TenSetImage(const std::vector<std::string>& slices, int target) {
  ImageWriter writer;
  std::vector<uint16_t> links;
  for (int i = 0; i < 10; ++i)
    links.push_back(writer.AddSet({{static_cast<uint8_t>(i), static_cast<uint8_t>(i)}}));
  for (const std::string& slice : slices) writer.AddBlackHash(slice, links[target]);
  return writer.Build();
}

TEST_F(HashFixture, TwoImagesCommittedOnceAnswerFromBoth) {
  ASSERT_EQ(Load(TenSetImage({"five.a", "five.b"}, 5)), LoadResult::Ok);
  ASSERT_EQ(Load(TenSetImage({"nine.a", "nine.b", "nine.c"}, 9)), LoadResult::Ok);
  // An image with white keys alone must not disturb the black runs already gathered.
  ImageWriter whites;
  whites.AddWhiteHash("white.only");
  ASSERT_EQ(Load(whites.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  const PackedSetIndexes& indexes = database.blackHashes().indexes();
  // The largest index is 9, which takes 4 bits. The equal sets of the second image share the
  // indexes of the first; numbered 10 to 19 instead, they would need 5 bits.
  EXPECT_EQ(indexes.width(), 4u);
  // With a width above zero this value does not speak for all entries: two of the five hold 5.
  EXPECT_EQ(indexes.constant(), 9u);
  EXPECT_EQ(indexes.count(), 5u);
  EXPECT_EQ(PairsOf(Black("five.b")), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 5}}));
  EXPECT_EQ(PairsOf(Black("nine.c")), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 9}}));
  EXPECT_TRUE(White("white.only"));
  const auto& keys = database.blackHashes().keys;
  // Commit sorts the keys and has to move each index along with its key, or the lookups above
  // would report another key's set.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(HashFixture, DuplicateKeyReportsOneOfItsSets) {
  ImageWriter writer;
  const uint16_t a = writer.AddSet({{1, 10}});
  const uint16_t b = writer.AddSet({{2, 20}});
  writer.AddBlackHash("twice", a);
  writer.AddBlackHash("twice", b);
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  const auto pairs = PairsOf(Black("twice"));
  // Equal keys are not merged into a joint answer: Find returns one position, so one set is
  // reported. Which of the two is left open, hence the either-or check below.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0] == std::make_pair(1u, 10u) || pairs[0] == std::make_pair(2u, 20u));
}

TEST_F(HashFixture, OddSectionSizesReadWholeKeysOnly) {
  for (int extra = 1; extra < 8; ++extra) {
    SCOPED_TRACE(extra);
    // Loads accumulate, so each pass needs its own database for the key counts to hold.
    Database db(false);
    rzk::test::AttachRecordingEngines(db);
    ImageWriter writer;
    const uint16_t set = writer.AddSet({{1, 1}});
    writer.AddBlackHash("k1", set);
    writer.AddBlackHash("k2", set);
    // A key takes 8 bytes, so 1 to 7 extra bytes never complete another one: 16 + 7 = 23 bytes
    // still give two keys.
    writer.section(um::db::BlackHashes).bytes.append(extra, '\x7F');
    writer.AddWhiteHash("w1");
    writer.section(um::db::WhiteHashes).bytes.append(extra, '\x7F');
    ASSERT_EQ(db.Load(MakeFile(writer.Build()), 1), LoadResult::Ok);
    EXPECT_EQ(db.blackHashes().keys.size(), 2u);
    EXPECT_EQ(db.whiteHashes().keys.size(), 1u);
    ASSERT_EQ(db.Commit(), LoadResult::Ok);
    EXPECT_NE(db.blackHashes().Find(KeyOf("k2")), URLHashSet::npos);
  }
}

TEST_F(HashFixture, FailedBlackSectionAddsNeitherKeysNorIndexes) {
  // Reads: header, sets, links, black hashes (3), white hashes (4).
  ASSERT_EQ(Load(TenSetImage({"first.a"}, 3)), LoadResult::Ok);
  EXPECT_EQ(Load(TenSetImage({"lost.a", "lost.b"}, 7), rzk::test::FileFaults{.failRead = 3}),
            LoadResult::ReadError);
  // A read that returns too few bytes is reported as BadData, unlike the failing read above, but
  // must leave just as little behind.
  EXPECT_EQ(Load(TenSetImage({"lost.c"}, 8), rzk::test::FileFaults{.shortRead = 3}),
            LoadResult::BadData);
  EXPECT_EQ(database.blackHashes().keys.size(), 1u);
  const auto& store = database.loadPhase()->blackHashes;
  // Only the first image's run remains. It holds one constant index, so there is no packed block
  // either.
  EXPECT_EQ(store.runCount, 1u);
  EXPECT_FALSE(store.chain.HasBlock());
  ASSERT_EQ(Load(TenSetImage({"then.a", "then.b"}, 6)), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  EXPECT_EQ(database.blackHashes().keys.size(), 3u);
  // A leftover index from a failed image would shift all later ones, and then.b would answer with
  // set 7 or 8 instead of 6.
  EXPECT_EQ(database.blackHashes().indexes().count(), 3u);
  EXPECT_EQ(PairsOf(Black("first.a")), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 3}}));
  EXPECT_EQ(PairsOf(Black("then.b")), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 6}}));
  EXPECT_TRUE(Black("lost.a").empty());
}

TEST_F(HashFixture, ManyKeysWithManySetsSurviveTheSort) {
  ImageWriter writer;
  std::vector<uint16_t> links;
  for (int i = 0; i < 200; ++i) links.push_back(writer.AddSet({{static_cast<uint8_t>(i), 1}}));
  // Neighbouring keys get different sets, so the run cannot collapse into a constant. Indexes
  // reach 199, which gives the width of 8 checked below.
  for (int i = 0; i < 5000; ++i) writer.AddBlackHash("k" + std::to_string(i), links[i % 200]);
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  EXPECT_EQ(database.blackHashes().indexes().width(), 8u);
  // The step of 37 shares no factor with 200, so the 136 sampled keys each belong to a different
  // set.
  for (int i = 0; i < 5000; i += 37) {
    EXPECT_EQ(PairsOf(Black("k" + std::to_string(i))),
              (std::vector<std::pair<uint32_t, uint32_t>>{{static_cast<uint32_t>(i % 200), 1}}));
  }
}

}  // namespace
