// Crafted images whose header values would wrap 32-bit arithmetic, and
// files that misreport their position or size: each must fail cleanly with
// the loader's result and message, never read outside its copies.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/capturing_logger.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/support/dozo/recording_url_masks.h"
#include "url_database/db/database.h"

namespace {

using rzk::test::Field;
using rzk::test::ImageWriter;
using rzk::test::MakeFile;
using um::db::Database;
using um::db::LoadResult;

struct CraftedRow {
  const char* name;
  std::string image;
  LoadResult result;
  std::string warning;
};

ImageWriter LinkedImage() {
  ImageWriter writer;
  const uint16_t set = writer.AddSet({{1, 90}});
  writer.AddBlackHash("a.b", set);
  writer.AddBlackHash("c.d", set);
  return writer;
}

std::vector<CraftedRow> Rows() {
  std::vector<CraftedRow> rows;
  {
    // 0xFFFFFFFF keywords + 1 black mask + 2 black hashes wraps to 2 in 32
    // bits, which would equal the link count.
    ImageWriter writer = LinkedImage();
    writer.Override(Field::KeywordsCount, 0xFFFFFFFF);
    writer.Override(Field::BlackMasksCount, 1);
    rows.push_back({"linked counts wrap", writer.Build(), LoadResult::BadData,
                    "DB Load: Category count check is failed: 4294967298, 2!"});
  }
  {
    // Twice 0x80000001 wraps to 2 bytes, the real link section size.
    ImageWriter writer = LinkedImage();
    writer.Override(Field::LinksCount, 0x80000001);
    writer.Override(Field::LinksSize, 2);
    rows.push_back({"links size wraps", writer.Build(), LoadResult::BadData,
                    "DB Load: Wrong category size value: 2, 2147483649!"});
  }
  {
    // A set section of almost 4 GiB: in 32 bits, 92 + the sizes wraps to a
    // small total, yet the section cannot lie inside the image.
    ImageWriter writer = LinkedImage();
    const uint32_t others = static_cast<uint32_t>(writer.Build().size() - 92) -
                            writer.Placement(um::db::CategorySets).size;
    const uint32_t huge = 0xFFFFFFFFu - 92 - others + 10;
    writer.Override(Field::SetsSize, huge);
    const std::string image = writer.Build();
    const uint64_t total = uint64_t{92} + huge + others;
    EXPECT_LT(static_cast<uint32_t>(total), image.size());  // the 32-bit sum would pass
    rows.push_back({"huge set section", image, LoadResult::BadData,
                    "DB Load: Invalid header: " + std::to_string(total) + " > " +
                        std::to_string(image.size()) + "!"});
  }
  {
    // Keyword hash size 0xFFFFFFF8 counts 0x1FFFFFFF links; with keywords
    // the link bases would wrap. The count check stops it first.
    ImageWriter writer = LinkedImage();
    writer.Override(Field::KeywordHashesSize, 0xFFFFFFF8);
    rows.push_back({"keyword hash size beyond the image", writer.Build(), LoadResult::BadData, ""});
  }
  {
    // An odd hash size whose rounded-down count misses a link.
    ImageWriter writer;
    const uint16_t set = writer.AddSet({{1, 90}});
    writer.AddBlackHash("a.b", set);
    writer.section(um::db::BlackHashes).bytes.append(7, 'x');
    writer.section(um::db::BlackHashes).links.push_back(set);  // the writer counted 2 links
    rows.push_back({"odd hash size short of its links", writer.Build(), LoadResult::BadData,
                    "DB Load: Category count check is failed: 1, 2!"});
  }
  return rows;
}

TEST(CraftedImagesTest, WrappingValuesFailWithTheirMessages) {
  for (const CraftedRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    Database database(false);
    rzk::test::AttachRecordingEngines(database);
    rzk::test::ScopedCapture capture;
    EXPECT_EQ(database.Load(MakeFile(row.image), 3), row.result);
    ASSERT_EQ(capture.warnings().size(), 1u);
    if (!row.warning.empty()) {
      EXPECT_EQ(capture.warnings()[0], row.warning);
    }
    EXPECT_EQ(database.Commit(), LoadResult::Ok);
    EXPECT_TRUE(database.blackHashes().keys.empty());
  }
}

TEST(CraftedImagesTest, MisreportingFilesAreReadErrors) {
  const std::string image = LinkedImage().Build();
  struct Row {
    const char* name;
    rzk::test::FileFaults faults;
    LoadResult result;
  };
  const Row rows[] = {
      {"size -1", rzk::test::FileFaults{.sizeOverride = -1}, LoadResult::ReadError},
      {"negative size", rzk::test::FileFaults{.negativeSize = true}, LoadResult::ReadError},
      {"size smaller than the sections", rzk::test::FileFaults{.sizeOverride = 100},
       LoadResult::BadData},
      {"set seek misplaced", rzk::test::FileFaults{.badSeek = 1}, LoadResult::ReadError},
      {"link seek misplaced", rzk::test::FileFaults{.badSeek = 2}, LoadResult::ReadError},
      {"hash seek misplaced", rzk::test::FileFaults{.badSeek = 3}, LoadResult::ReadError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Database database(false);
    rzk::test::AttachRecordingEngines(database);
    EXPECT_EQ(database.Load(MakeFile(image, row.faults), 1), row.result);
  }
}

TEST(CraftedImagesTest, TruncatedImagesFailCleanly) {
  const std::string image = LinkedImage().Build();
  for (size_t length = 0; length < image.size(); ++length) {
    Database database(false);
    rzk::test::AttachRecordingEngines(database);
    const LoadResult result = database.Load(MakeFile(image.substr(0, length)), 1);
    EXPECT_NE(result, LoadResult::Ok) << length;
    EXPECT_EQ(database.Commit(), LoadResult::Ok);
  }
}

}  // namespace
