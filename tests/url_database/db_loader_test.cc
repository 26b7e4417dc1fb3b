// The DOZO loader: header checks and their messages, the mapping of
// failures to load results, the order of section readers, and the load and
// commit sequence over several images.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/capturing_logger.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"

namespace {

using rzk::test::Field;
using rzk::test::FileFaults;
using rzk::test::ImageWriter;
using rzk::test::MakeFile;
using um::db::Database;
using um::db::LoadResult;

// A small valid image: two sets, two black hashes, one white hash.
ImageWriter SmallImage() {
  // Each black hash brings one link naming its set, so the image has two links; the white hash has
  // none. The header failure rows rely on this: a larger count of linked entries without more
  // links must fail the count check.
  ImageWriter writer;
  const uint16_t news = writer.AddSet({{5, 90}, {1, 90}});
  const uint16_t games = writer.AddSet({{3, 80}});
  writer.AddBlackHash("a.b.c", news);
  writer.AddBlackHash("x.y", games);
  writer.AddWhiteHash("good.org");
  return writer;
}

// Google Test builds a new fixture for each test, so sections read or a commit made in one test
// never reach another. Tests that loop over rows create a Database per row for the same reason.
struct LoaderTest : testing::Test {
  LoaderTest() : database(false), engines(rzk::test::AttachRecordingEngines(database)) {}

  // Flags 0 checks the header and writes the statistics line without reading the sections; the
  // default 1 reads them as well.
  LoadResult Load(const std::string& image, int flags = 1, FileFaults faults = {}) {
    return database.Load(MakeFile(image, faults), flags);
  }

  // The database must stay declared before the engines: members are initialized in declaration
  // order, and AttachRecordingEngines needs a constructed Database.
  Database database;
  rzk::test::RecordingEngines engines;
};

TEST_F(LoaderTest, SmallImageLoadsAndCommits) {
  rzk::test::ScopedCapture capture;
  EXPECT_EQ(Load(SmallImage().Build()), LoadResult::Ok);
  EXPECT_TRUE(capture.warnings().empty());
  ASSERT_EQ(capture.logger().At(um::Info).size(), 1u);
  // The categories figure counts sets, not their pairs: the image holds three category and weight
  // pairs in two sets, and the line says 2.
  EXPECT_EQ(capture.logger().At(um::Info)[0],
            "DB Load: Statistics: categories = 2, words = 0, word hashes = 0, black urls = 0, "
            "black url hashes = 2, white urls = 0, white url hashes = 1");
  EXPECT_EQ(database.Commit(), LoadResult::Ok);
  EXPECT_TRUE(database.committed());
  EXPECT_EQ(database.blackHashes().keys.size(), 2u);
  EXPECT_EQ(database.whiteHashes().keys.size(), 1u);
  // The image has no mask sections, yet Commit must still reach both engines exactly once.
  EXPECT_EQ(engines.black->commitCalls, 1);
  EXPECT_EQ(engines.white->commitCalls, 1);
}

// A header with no sections is the smallest valid image: its sizes add up to 92, which equals the
// image size and so passes. The header-only load already writes the statistics line, and a full
// load may follow it before the commit.
TEST_F(LoaderTest, EmptyImageOfNinetyTwoBytes) {
  ImageWriter writer;
  const std::string image = writer.Build();
  ASSERT_EQ(image.size(), 92u);
  rzk::test::ScopedCapture capture;
  EXPECT_EQ(Load(image, 0), LoadResult::Ok);
  EXPECT_EQ(capture.logger().At(um::Info).size(), 1u);
  EXPECT_EQ(Load(image, 1), LoadResult::Ok);
  EXPECT_EQ(database.Commit(), LoadResult::Ok);
}

// One failing image and what the loader answers and traces.
struct FailureRow {
  const char* name;
  std::string image;
  FileFaults faults;
  LoadResult result;
  std::string warning;  // the one Warning line expected, or empty for none
};

// The writer is taken by value, so an override stays in this copy. The rows can therefore all
// start from the same small image without collecting each other's changes.
std::string WithField(ImageWriter writer, Field field, uint32_t value) {
  writer.Override(field, value);
  return writer.Build();
}

std::vector<FailureRow> HeaderFailureRows() {
  ImageWriter small = SmallImage();
  // The white hashes are left for the end of the image, so a change of one byte is enough to leave
  // it. Their section is 8 bytes long: a size of 9 makes the total one too large, and an offset
  // moved by one puts the end one byte outside.
  small.SetOrder(
      {um::db::CategorySets, um::db::CategoryLinks, um::db::BlackHashes, um::db::WhiteHashes});
  const std::string image = small.Build();
  const uint32_t size = static_cast<uint32_t>(image.size());
  std::vector<FailureRow> rows;
  rows.push_back(
      {"header read fails", image, FileFaults{.failRead = 0}, LoadResult::ReadError, ""});
  // The result depends on the kind of failure: a read that delivers too few bytes from a complete
  // image is BadData, while an image of 91 bytes, one less than the header, is ReadError.
  rows.push_back({"header read short", image, FileFaults{.shortRead = 0}, LoadResult::BadData, ""});
  rows.push_back(
      {"image shorter than a header", image.substr(0, 91), {}, LoadResult::ReadError, ""});
  rows.push_back({"empty image", std::string(), {}, LoadResult::ReadError, ""});
  rows.push_back(
      {"header seek misplaced", image, FileFaults{.badSeek = 0}, LoadResult::ReadError, ""});
  rows.push_back(
      {"negative size", image, FileFaults{.negativeSize = true}, LoadResult::ReadError, ""});
  // One bit is flipped in a single byte per row, so a check that skipped any of the four bytes
  // would let one row through.
  for (int byte = 0; byte < 4; ++byte) {
    std::string bad = image;
    bad[byte] ^= 0x20;
    rows.push_back({"magic byte differs", bad, {}, LoadResult::BadFormat, ""});
  }
  // The major version is the upper 16 bits of the field. Here it is 0 with the highest minor
  // version, 0xFFFF, so a plain numeric "not newer than" comparison would wrongly accept it.
  rows.push_back({"major version 0",
                  WithField(small, Field::Version, 0x0000FFFF),
                  {},
                  LoadResult::BadFormat,
                  ""});
  rows.push_back({"major version 2",
                  WithField(small, Field::Version, 0x00020000),
                  {},
                  LoadResult::BadFormat,
                  ""});

  // Sizes alone exceed the image: the short line with the total.
  rows.push_back({"sizes exceed the image",
                  WithField(small, Field::WhiteHashesSize, 9),
                  {},
                  LoadResult::BadData,
                  "DB Load: Invalid header: " + std::to_string(size + 1) + " > " +
                      std::to_string(size) + "!"});
  // Sizes fit, but one section's end lies one byte beyond the image.
  {
    const um::db::Section white = small.Placement(um::db::WhiteHashes);
    // Moving only the offset leaves the sum of the sizes equal to the image size, so the total
    // check passes and the check of each section's end has to catch this one.
    ImageWriter shifted = small;
    shifted.Override(Field::WhiteHashesOffset, white.offset + 1);
    const um::db::Section sets = small.Placement(um::db::CategorySets);
    const um::db::Section black = small.Placement(um::db::BlackHashes);
    const um::db::Section links = small.Placement(um::db::CategoryLinks);
    auto s = [](const um::db::Section& e, uint32_t count) {
      return " " + std::to_string(e.offset) + ":" + std::to_string(e.size) + ":" +
             std::to_string(count);
    };
    std::string expected = "DB Load: Invalid header:";
    // Empty sections sit where the layout had reached at their turn.
    const um::db::Section kw = small.Placement(um::db::Keywords);
    const um::db::Section kh = small.Placement(um::db::KeywordHashes);
    const um::db::Section bm = small.Placement(um::db::BlackMasks);
    const um::db::Section wm = small.Placement(um::db::WhiteMasks);
    // The message lists offset:size:count in a fixed order, whatever the layout: sets, keywords,
    // keyword hashes, black masks, black hashes, white masks, white hashes, links, and then the
    // image size.
    expected += s(sets, 2) + s(kw, 0) + s(kh, 0) + s(bm, 0) + s(black, 2) + s(wm, 0);
    expected += " " + std::to_string(white.offset + 1) + ":8:1" + s(links, 2);
    expected += " " + std::to_string(size) + "!";
    rows.push_back(
        {"section ends past the image", shifted.Build(), {}, LoadResult::BadData, expected});
  }
  {
    ImageWriter writer;
    // An empty section is held to the same bound: its end is 93 + 0, one past the 92 bytes,
    // although nothing would be read from it.
    writer.Override(Field::KeywordHashesOffset, 93);
    rows.push_back(
        {"offset past the image with size 0",
         writer.Build(),
         {},
         LoadResult::BadData,
         "DB Load: Invalid header: 92:0:0 92:0:0 93:0:0 92:0:0 92:0:0 92:0:0 92:0:0 92:0:0 92!"});
  }
  {
    ImageWriter writer;
    // Six trailing bytes make the image 98 bytes long, so links at 92 with size 6 end exactly at
    // its end and pass the bounds checks. Four links would need 8 bytes. There are no linked
    // entries either, so the expected message also fixes that the size check runs before the count
    // check.
    writer.SetTrailer(std::string(6, '\0'));
    writer.Override(Field::LinksOffset, 92);
    writer.Override(Field::LinksSize, 6);
    writer.Override(Field::LinksCount, 4);
    rows.push_back({"links size is not twice the count",
                    writer.Build(),
                    {},
                    LoadResult::BadData,
                    "DB Load: Wrong category size value: 6, 4!"});
  }
  // Three claimed black masks and the two black hashes make 5 linked entries against 2 links. The
  // white hash is not part of the sum.
  rows.push_back({"link count differs from the linked entries",
                  WithField(small, Field::BlackMasksCount, 3),
                  {},
                  LoadResult::BadData,
                  "DB Load: Category count check is failed: 5, 2!"});
  return rows;
}

TEST_F(LoaderTest, HeaderFailureRows) {
  for (const FailureRow& row : HeaderFailureRows()) {
    SCOPED_TRACE(row.name);
    Database fresh(false);
    rzk::test::AttachRecordingEngines(fresh);
    rzk::test::ScopedCapture capture;
    EXPECT_EQ(fresh.Load(MakeFile(row.image, row.faults), 1), row.result);
    const std::vector<std::string> warnings = capture.warnings();
    if (row.warning.empty()) {
      // The streamed text is evaluated only when the expectation fails, so front() is never called
      // on an empty vector.
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], row.warning);
    }
  }
}

TEST_F(LoaderTest, WithoutSinkNothingIsWrittenAndResultsAreTheSame) {
  for (const FailureRow& row : HeaderFailureRows()) {
    SCOPED_TRACE(row.name);
    Database fresh(false);
    rzk::test::AttachRecordingEngines(fresh);
    testing::internal::CaptureStdout();
    const LoadResult result = fresh.Load(MakeFile(row.image, row.faults), 1);
    // The captured output is taken before the result is compared, so a failure report from the
    // next line is printed instead of ending up in the capture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, row.result);
  }
}

TEST_F(LoaderTest, AcceptsMinorVersionsAndSectionsEndingAtTheImageEnd) {
  ImageWriter writer = SmallImage();
  // Major version 1 with the highest minor version: the minor part must not affect acceptance.
  writer.Override(Field::Version, 0x0001FFFF);
  writer.SetOrder(
      {um::db::CategorySets, um::db::CategoryLinks, um::db::BlackHashes});  // white hashes last
  const std::string image = writer.Build();
  // The last section's end equals the image size, which is the largest end the loader may accept;
  // one byte more is a failure row above.
  EXPECT_EQ(writer.Placement(um::db::WhiteHashes).offset + 8, image.size());
  EXPECT_EQ(Load(image), LoadResult::Ok);
}

TEST_F(LoaderTest, SectionsInAnyOrderWithGaps) {
  ImageWriter writer = SmallImage();
  writer.SetOrder(
      {um::db::WhiteHashes, um::db::CategoryLinks, um::db::BlackHashes, um::db::CategorySets});
  // With gaps and a shuffled order, a reader that assumed adjacent sections or the header's order
  // would read the wrong bytes; only the offsets lead to the right ones.
  writer.SetGap(13);
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  const auto& black = database.blackHashes();
  const size_t hit = black.Find(rzk::test::KeyOf("x.y"));
  ASSERT_NE(hit, um::db::URLHashSet::npos);
  std::vector<um::easy::URLMatch> matches;
  const std::string slice = "x.y";
  black.AppendMatches(hit, slice.data(), slice.data() + slice.size(), database.categoryWeightSets(),
                      matches);
  ASSERT_EQ(matches.size(), 1u);
  // "x.y" is linked to the second set, whose only pair is category 3 with weight 80. Getting that
  // pair back shows that the key, its link and the set were all read from the right places.
  EXPECT_EQ(matches[0].category, 3u);
  EXPECT_EQ(matches[0].weight, 80u);
}

TEST_F(LoaderTest, SectionReadFailures) {
  // Reads in order: header, set section, link section, black hashes, white hashes.
  struct Row {
    const char* name;
    FileFaults faults;
    LoadResult result;
  };
  // The numbers count from 0, the header being 0, so adding a section to SmallImage would shift
  // them and the rows would hit other reads.
  const Row rows[] = {
      {"set read fails", FileFaults{.failRead = 1}, LoadResult::ReadError},
      {"link read short", FileFaults{.shortRead = 2}, LoadResult::BadData},
      {"black hash read fails", FileFaults{.failRead = 3}, LoadResult::ReadError},
      {"white hash read short", FileFaults{.shortRead = 4}, LoadResult::BadData},
      {"white hash seek misplaced", FileFaults{.badSeek = 4}, LoadResult::ReadError},
  };
  const std::string image = SmallImage().Build();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Database fresh(false);
    rzk::test::AttachRecordingEngines(fresh);
    EXPECT_EQ(fresh.Load(MakeFile(image, row.faults), 1), row.result);
  }
}

TEST_F(LoaderTest, HashSizeTwelveCountsOneEntry) {
  ImageWriter writer;
  const uint16_t set = writer.AddSet({{7, 70}});
  writer.AddBlackHash("one.example", set);
  // Four extra bytes make the section 12 bytes long. 12 / 8 rounds down to one hash, which matches
  // the single link, so the remainder is tolerated instead of failing the load.
  writer.section(um::db::BlackHashes).bytes += "tail";
  rzk::test::ScopedCapture capture;
  EXPECT_EQ(Load(writer.Build()), LoadResult::Ok);
  EXPECT_NE(capture.logger().At(um::Info)[0].find("black url hashes = 1,"), std::string::npos);
  EXPECT_EQ(database.blackHashes().keys.size(), 1u);
}

TEST_F(LoaderTest, MissingMaskEnginesThrowAfterTheHashesAreRead) {
  Database bare(false);
  try {
    bare.Load(MakeFile(SmallImage().Build()), 1);
    FAIL() << "no exception";
  } catch (const um::db::Error& e) {
    EXPECT_EQ(e.code, um::db::ErrorCode::NotAttached);
    EXPECT_STREQ(e.what(), "no url masks attached");
  }
  // The sizes are checked without a commit: the hashes were stored before the exception, and the
  // exception does not roll them back.
  EXPECT_EQ(bare.blackHashes().keys.size(), 2u);
  EXPECT_EQ(bare.whiteHashes().keys.size(), 1u);
  // Header-only loads do not need the engines.
  EXPECT_EQ(bare.Load(MakeFile(SmallImage().Build()), 0), LoadResult::Ok);
  // Commit answers the code instead of throwing.
  EXPECT_EQ(bare.Commit(), static_cast<LoadResult>(4));
}

TEST_F(LoaderTest, MissingLoadPhaseDataThrows) {
  Database halfway(false);
  // Both engines are present but their load phase data is not. The error code is the same as for
  // missing engines, so only the text tells the two cases apart.
  halfway.AttachMaskEngines(std::make_unique<rzk::test::RecordingURLMasks>(),
                            std::make_unique<rzk::test::RecordingURLMasks>());
  try {
    halfway.Load(MakeFile(SmallImage().Build()), 1);
    FAIL() << "no exception";
  } catch (const um::db::Error& e) {
    EXPECT_EQ(e.code, um::db::ErrorCode::NotAttached);
    EXPECT_STREQ(e.what(), "no url masks load phase data attached");
  }
  EXPECT_EQ(halfway.Commit(), static_cast<LoadResult>(4));
}

TEST_F(LoaderTest, LinkedReadersGetTheirOwnLinks) {
  ImageWriter writer;
  const uint16_t s0 = writer.AddSet({{1, 10}});
  const uint16_t s1 = writer.AddSet({{2, 20}});
  const uint16_t s2 = writer.AddSet({{3, 30}});
  const uint16_t s3 = writer.AddSet({{4, 40}});
  // One keyword (section not read here), two keyword hashes, two black
  // masks, one black hash: links run in that order.
  auto& keywords = writer.section(um::db::Keywords);
  // The explicit length is needed here and for the masks below, because a string built from the
  // literal alone would end at its first NUL.
  keywords.bytes = std::string("k\0\0\0", 4);
  keywords.count = 1;
  keywords.links = {s3};
  writer.AddKeywordHash(0x1234, s0);
  writer.AddKeywordHash(0x5678, s0);
  auto& masks = writer.section(um::db::BlackMasks);
  masks.bytes = std::string("a.b\0c.d\0", 8);
  masks.count = 2;
  masks.links = {s2, s1};
  writer.AddBlackHash("h.i", s3);
  auto& white = writer.section(um::db::WhiteMasks);
  white.bytes = std::string("w\0", 2);
  white.count = 1;
  ASSERT_EQ(Load(writer.Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  // The links are 3 | 0 0 | 2 1 | 3, so the masks start at 1 + 2 = 3 and the black hash at 5. A
  // base that forgot the keyword would give the masks 0 and 2, and the hash 1.
  EXPECT_EQ(engines.black->committedSetIndexes, (std::vector<uint32_t>{2, 1}));
  ASSERT_EQ(engines.black->committedSections.size(), 1u);
  EXPECT_EQ(engines.black->committedSections[0].count, 2u);
  ASSERT_EQ(engines.white->committedSections.size(), 1u);
  EXPECT_EQ(engines.white->committedSections[0].count, 1u);
  const auto& black = database.blackHashes();
  ASSERT_EQ(black.keys.size(), 1u);
  EXPECT_EQ(black.indexes().Get(0), 3u);
}

TEST_F(LoaderTest, LoadAfterCommitAndSecondCommitAreRefused) {
  ASSERT_EQ(Load(SmallImage().Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  EXPECT_EQ(Load(SmallImage().Build(), 0), LoadResult::Ok);
  // After a commit only the header-only load is still accepted. The refused load and the second
  // commit must leave the committed hashes in place, as the last line checks.
  EXPECT_EQ(Load(SmallImage().Build(), 1), LoadResult::BadData);
  EXPECT_EQ(database.Commit(), LoadResult::BadData);
  EXPECT_EQ(database.blackHashes().keys.size(), 2u);
}

TEST_F(LoaderTest, FailedLoadKeepsWhatWasReadAndLaterLoadsProceed) {
  ImageWriter broken = SmallImage();
  // The single zero byte is a set without entries, which makes the load fail in the set section,
  // before the hashes are read.
  broken.AddRawSetBytes(std::string("\x00", 1), 1);  // a third, empty set
  ASSERT_EQ(Load(broken.Build()), LoadResult::BadData);
  ASSERT_EQ(Load(SmallImage().Build()), LoadResult::Ok);
  ASSERT_EQ(database.Commit(), LoadResult::Ok);
  // Both images carry the same two sets, so a count of 2 shows that the failed load left no
  // duplicates behind in the committed data.
  EXPECT_EQ(database.categoryWeightSets().setCount(), 2u);
  EXPECT_EQ(database.blackHashes().keys.size(), 2u);
}

}  // namespace
