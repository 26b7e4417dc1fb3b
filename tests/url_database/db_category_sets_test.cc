// Category-weight sets and category links: the worked image, the checks of
// sets and links with their messages, unique-set indexes across images, and
// the commit's shrink rule.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/capturing_logger.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"

namespace {

using rzk::test::ImageWriter;
using rzk::test::MakeFile;
using um::db::CategoryWeightSets;
using um::db::Database;
using um::db::LoadResult;

// Checks how the loader turns category-weight sets, which links address by byte offset, into
// shared indexes. Most tests write an image, load it and resolve links through the load phase's
// working copy, where each set start holds its index; the final pairs and offsets are read from
// the database's sets. Equal sets get one index, also across several images loaded before one
// Commit. Broken sections and links must fail with one exact warning, and the last tests cover
// when Commit gives spare capacity back.
const std::string kWorkedSets("\x02\x05\x5A\x01\x5A\x01\x03\x50", 8);

// The worked set section with `declared` sets and one black hash per link.
std::string WorkedImage(uint32_t declared, const std::vector<uint16_t>& links) {
  ImageWriter writer;
  // The declared count goes into the image as given, even if it disagrees with the bytes; several
  // failure rows depend on that.
  writer.AddRawSetBytes(kWorkedSets, declared);
  // Keys count up from 1, so the first link belongs to key 1 and the second to key 2, which is how
  // the worked test finds them again.
  uint64_t key = 1;
  for (uint16_t link : links) writer.AddBlackKey(key++, link);
  return writer.Build();
}

// Keeps one database that can take several images in a row, as the tests of shared indexes need.
struct Loaded {
  Loaded() : database(false) { rzk::test::AttachRecordingEngines(database); }
  LoadResult Load(const std::string& image) { return database.Load(MakeFile(image), 1); }
  Database database;
};

std::vector<std::pair<int, int>> Pairs(const CategoryWeightSets& sets) {
  std::vector<std::pair<int, int>> out;
  for (const auto& pair : sets.pairs()) out.emplace_back(pair.category, pair.weight);
  return out;
}

TEST(CategorySetsTest, WorkedImage) {
  Loaded loaded;
  ASSERT_EQ(loaded.Load(WorkedImage(2, {0, 5})), LoadResult::Ok);
  const CategoryWeightSets& sets = loaded.database.categoryWeightSets();
  EXPECT_EQ(Pairs(sets), (std::vector<std::pair<int, int>>{{1, 90}, {5, 90}, {3, 80}}));
  // Set i covers the pairs from offsets[i] up to offsets[i + 1]: set 0 is pairs 0 and 1, set 1 is
  // pair 2. The vector therefore has one entry more than there are sets.
  EXPECT_EQ(sets.offsets(), (std::vector<uint32_t>{0, 2, 3}));
  const uint8_t* copy = loaded.database.loadPhase()->categorySets.setCopy();
  // Three bytes at each set start, offsets 0 and 5, now hold the index, and bytes 3 and 4 are as
  // they were. The index always fits, because even a set with one pair takes three bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy), 8),
            std::string("\0\0\0\x01\x5A\x01\0\0", 8));
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, 0), 0u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, 5), 1u);
  ASSERT_EQ(loaded.database.Commit(), LoadResult::Ok);
  const auto& black = loaded.database.blackHashes();
  // After Commit the hash entries hold set indexes, not links: key 2 was written with link 5 and
  // reads 1.
  EXPECT_EQ(black.indexes().Get(black.Find(1)), 0u);
  EXPECT_EQ(black.indexes().Get(black.Find(2)), 1u);
}

TEST(CategorySetsTest, SectionFailureRows) {
  struct Row {
    const char* name;
    std::string image;
    std::string warning;
  };
  std::vector<Row> rows;
  // Only 0 and 5 start a set. The values up to 7 fall inside one, 8 is the end of the section and
  // 0xFFFF lies far behind it.
  for (uint16_t link : {1, 2, 3, 4, 6, 7, 8, 0xFFFF}) {
    rows.push_back({"link not at a set start", WorkedImage(2, {link}),
                    "DB Load: the category link 2 is broken"});
  }
  // The number in the warning is the byte position behind the broken link, at two bytes a link: 2
  // for the first, 6 for the third.
  rows.push_back(
      {"third link broken", WorkedImage(2, {0, 5, 3}), "DB Load: the category link 6 is broken"});
  // Only the last declared set may end where the section ends. With three declared, set 1 fills
  // the section to byte 8 while another set is still due.
  rows.push_back({"non-last set reaches the end", WorkedImage(3, {0}),
                  "DB Load: The category set 1 at offset of 5 is out of range of 3"});
  // The bytes of the second set are present, but an undeclared set gets no index, so a link to it
  // is refused.
  rows.push_back({"bytes after the last declared set are ignored", WorkedImage(1, {5}),
                  "DB Load: the category link 2 is broken"});
  rows.push_back(
      {"no declared set", WorkedImage(0, {0}), "DB Load: the category link 2 is broken"});
  {
    ImageWriter writer;
    // The declared count of 3 raises no warning of its own over an empty section; the load fails
    // at the link.
    writer.AddRawSetBytes("", 3);
    writer.AddBlackKey(1, 0);
    rows.push_back({"empty section with declared sets", writer.Build(),
                    "DB Load: the category link 2 is broken"});
  }
  {
    ImageWriter writer;
    writer.AddSet({{1, 1}});
    // The length is passed because the first byte is zero and would end a plain literal. The set
    // before it takes three bytes, hence offset 3 in the warning.
    writer.AddRawSetBytes(std::string("\0\x01\x01", 3), 1);
    rows.push_back(
        {"empty set", writer.Build(), "DB Load: The category set 1 at offset of 3 is empty!"});
  }
  {
    ImageWriter writer;
    // Three pairs and their count need 7 bytes, and the section has 5.
    writer.AddRawSetBytes(std::string("\x03\x01\x01\x02\x02", 5), 1);
    rows.push_back({"set longer than the section", writer.Build(),
                    "DB Load: The category set 0 at offset of 0 is out of range of 1"});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new database and a new capture for each row, so the single expected warning can only come
    // from this image.
    Loaded loaded;
    rzk::test::ScopedCapture capture;
    EXPECT_EQ(loaded.Load(row.image), LoadResult::BadData);
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_EQ(capture.warnings()[0], row.warning);
  }
}

// The counterpart of the out-of-range rows: the last declared set may fill the section exactly, be
// it the second of two or the only one.
TEST(CategorySetsTest, LastSetMayEndAtTheSectionEnd) {
  Loaded loaded;
  EXPECT_EQ(loaded.Load(WorkedImage(2, {5})), LoadResult::Ok);
  ImageWriter writer;
  writer.AddSet({{1, 1}, {2, 2}});
  EXPECT_EQ(loaded.Load(writer.Build()), LoadResult::Ok);
}

TEST(CategorySetsTest, TooFewLinksForTheCounts) {
  // The header check makes this unreachable through Load; the reader keeps
  // its own check.
  Loaded loaded;
  ImageWriter writer;
  writer.AddSet({{1, 1}});
  writer.AddBlackKey(7, 0);
  const std::string image = writer.Build();
  um::db::Header header;
  header[um::db::CategorySets] = writer.Placement(um::db::CategorySets);
  header[um::db::CategoryLinks] = writer.Placement(um::db::CategoryLinks);
  // The image has one link, while this count of two masks asks for two.
  header[um::db::BlackMasks].count = 2;
  CategoryWeightSets sets(true);
  // The phase works on the local sets but takes its arena from the database, so loaded has to live
  // longer than it.
  um::db::CategorySetsLoadPhase ownPhase(loaded.database.loadPhase()->arena, sets, nullptr);
  rzk::test::ScopedCapture capture;
  try {
    sets.LoadSection(header, MakeFile(image), ownPhase);
    FAIL() << "no exception";
  } catch (const um::db::Error& e) {
    EXPECT_EQ(e.code, um::db::ErrorCode::BadData);
    // The exception carries only the code; the explanation goes to the log.
    EXPECT_STREQ(e.what(), "");
  }
  ASSERT_EQ(capture.warnings().size(), 1u);
  EXPECT_EQ(capture.warnings()[0], "DB Load: the number of category links is invalid");
}

TEST(CategorySetsTest, EqualSequencesShareAnIndex) {
  Loaded loaded;
  ImageWriter writer;
  // a and b differ only in the order of their pairs and share index 0. c holds the same pair twice
  // and stays distinct from d, which holds it once: repeats within a set count.
  const uint16_t a = writer.AddSet({{3, 50}, {1, 90}});
  const uint16_t b = writer.AddSet({{1, 90}, {3, 50}});
  const uint16_t c = writer.AddSet({{3, 50}, {3, 50}});
  const uint16_t d = writer.AddSet({{3, 50}});
  const uint16_t e = writer.AddSet({{1, 90}});
  for (uint16_t link : {a, b, c, d, e}) writer.AddBlackKey(link + 1000, link);
  ASSERT_EQ(loaded.Load(writer.Build()), LoadResult::Ok);
  const uint8_t* copy = loaded.database.loadPhase()->categorySets.setCopy();
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, a), 0u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, b), 0u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, c), 1u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, d), 2u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, e), 3u);

  // A second image repeating sets of the first gets their indexes.
  ImageWriter second;
  const uint16_t f = second.AddSet({{7, 7}});
  const uint16_t g = second.AddSet({{3, 50}, {3, 50}});
  second.AddBlackKey(1, f);
  second.AddBlackKey(2, g);
  ASSERT_EQ(loaded.Load(second.Build()), LoadResult::Ok);
  // The copy is fetched again because it reflects the image loaded last.
  copy = loaded.database.loadPhase()->categorySets.setCopy();
  // Numbering goes on behind the first image's 0 to 3, so the new set gets 4, while g repeats c
  // and gets 1.
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, f), 4u);
  EXPECT_EQ(CategoryWeightSets::ResolveLink(copy, g), 1u);

  ASSERT_EQ(loaded.database.Commit(), LoadResult::Ok);
  const CategoryWeightSets& sets = loaded.database.categoryWeightSets();
  EXPECT_EQ(sets.setCount(), 5u);
  EXPECT_TRUE(sets.PairsOf(5).empty());
  // Adding one to this index wraps to 0 in 32 bits, so a bounds test written as index + 1 would
  // let it through.
  EXPECT_TRUE(sets.PairsOf(0xFFFFFFFF).empty());
  ASSERT_EQ(sets.PairsOf(1).size(), 2u);
  EXPECT_EQ(sets.PairsOf(1)[1].category, 3);
}

TEST(CategorySetsTest, IndexesFollowFirstSightOverManyImages) {
  // Reference: a map from sorted sequence to the index of first sight.
  std::mt19937 random(7);
  std::map<std::vector<std::pair<int, int>>, uint32_t> reference;
  Loaded loaded;
  for (int image = 0; image < 20; ++image) {
    ImageWriter writer;
    std::vector<std::pair<uint16_t, std::vector<std::pair<int, int>>>> sets;
    for (int s = 0; s < 60; ++s) {
      std::vector<rzk::test::CategoryPair> pairs;
      const int n = 1 + random() % 3;
      // Only 12 different pairs exist, so sets of one to three pairs come in at most 12 + 78 + 364
      // = 454 kinds. The 1,200 sets drawn must therefore repeat, within images and across them.
      for (int p = 0; p < n; ++p) pairs.emplace_back(random() % 4, random() % 3);
      std::vector<std::pair<int, int>> sorted(pairs.begin(), pairs.end());
      std::sort(sorted.begin(), sorted.end());
      sets.emplace_back(writer.AddSet(pairs), sorted);
      writer.AddBlackKey(random(), sets.back().first);
    }
    ASSERT_EQ(loaded.Load(writer.Build()), LoadResult::Ok);
    const uint8_t* copy = loaded.database.loadPhase()->categorySets.setCopy();
    for (const auto& [link, sorted] : sets) {
      // The size is taken before the insertion, so a new sequence gets the next free index, and
      // emplace leaves a known one as it was. Walking the sets in the order written makes this the
      // order of first sight.
      const auto [it, fresh] = reference.emplace(sorted, static_cast<uint32_t>(reference.size()));
      ASSERT_EQ(CategoryWeightSets::ResolveLink(copy, link), it->second);
    }
  }
  ASSERT_EQ(loaded.database.Commit(), LoadResult::Ok);
  const CategoryWeightSets& sets = loaded.database.categoryWeightSets();
  ASSERT_EQ(sets.setCount(), reference.size());
  for (const auto& [sorted, index] : reference) {
    const auto pairs = sets.PairsOf(index);
    ASSERT_EQ(pairs.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(pairs[i].category, sorted[i].first);
      EXPECT_EQ(pairs[i].weight, sorted[i].second);
    }
  }
}

TEST(CategorySetsTest, ShrinkRule) {
  // 5,000 entries are spare here, a third of the capacity. The next case has 4,000 spare, four
  // fifths of its capacity, and is still not wasteful: a large share alone is not enough.
  EXPECT_TRUE(CategoryWeightSets::IsWasteful(10000, 15000));
  EXPECT_FALSE(CategoryWeightSets::IsWasteful(1000, 5000));
  // With nothing in use even a small reservation counts as waste; with nothing reserved there is
  // nothing to give back.
  EXPECT_TRUE(CategoryWeightSets::IsWasteful(0, 8));
  EXPECT_FALSE(CategoryWeightSets::IsWasteful(0, 0));
  EXPECT_FALSE(CategoryWeightSets::IsWasteful(100000, 104200));  // 4,200 spare < 30 per cent

  // Neither vector is wasteful alone, with 4,000 and 100 spare, yet both are picked, so the choice
  // also weighs them together.
  auto both = CategoryWeightSets::ChooseShrink(1000, 5000, 400, 500);
  EXPECT_TRUE(both.pairs);
  EXPECT_TRUE(both.offsets);
  // The pairs are wasteful by themselves, so they alone are picked and the offsets keep their 100
  // spare entries.
  auto one = CategoryWeightSets::ChooseShrink(10000, 15000, 400, 500);
  EXPECT_TRUE(one.pairs);
  EXPECT_FALSE(one.offsets);
  auto none = CategoryWeightSets::ChooseShrink(1000, 2000, 400, 500);
  EXPECT_FALSE(none.pairs);
  EXPECT_FALSE(none.offsets);
}

TEST(CategorySetsTest, CommitGivesSpareCapacityBack) {
  Loaded loaded;  // large reservation: 8,192 pairs, 4,096 offsets
  ASSERT_EQ(loaded.Load(WorkedImage(2, {0, 5})), LoadResult::Ok);
  ASSERT_EQ(loaded.database.Commit(), LoadResult::Ok);
  const CategoryWeightSets& sets = loaded.database.categoryWeightSets();
  // Three of 8,192 pairs and three of 4,096 offsets are in use, so nearly the whole reservation is
  // spare and both vectors must end at their exact size.
  EXPECT_EQ(sets.pairs().capacity(), sets.pairs().size());
  EXPECT_EQ(sets.offsets().capacity(), sets.offsets().size());
}

}  // namespace
