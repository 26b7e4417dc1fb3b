// The joint mask engine's host and path parts through the DarEde checker,
// on images made by the test writer. The table of both checker families
// over both engines is in check_checker_table_test.cc.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/url_database/checker_fixture.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/joint_mask_run.h"
#include "url_database/db/database.h"
#include "url_database/mask/joint/joint_url_masks.h"

namespace {

using rzk::test::Texts;
using rzk::test::TextsOf;
using um::db::mask::JointURLMasks;

class JointMaskPartsTest : public ::testing::Test {
 protected:
  void Load(const std::vector<const char*>& blackMasks) {
    database_.AttachMaskEngines(std::make_unique<JointURLMasks>(),
                                std::make_unique<JointURLMasks>());
    database_.CreateMaskLoadPhaseData();
    rzk::test::ImageWriter writer;
    const uint16_t set = writer.AddSet({{3, 77}});
    for (const char* mask : blackMasks) rzk::test::AddBlackMask(writer, mask, set);
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database_.Commit());
  }
  Texts Check(const char* url) {
    anon::easy::DarEdeUrlChecker<JointURLMasks> checker(database_);
    return TextsOf(*checker.Check(url, nullptr));
  }
  um::db::Database database_{false};
};

TEST_F(JointMaskPartsTest, AnyHostAndAnyPath) {
  Load({"site.example/*", "*/ads/*", "*", "*/*"});
  // A host part that matches with path '*': every path.
  EXPECT_EQ((Texts{"site.example/* 3/77"}), Check("http://site.example/"));
  EXPECT_EQ((Texts{"site.example/* 3/77"}), Check("http://site.example/a/b?c"));
  // Host part '*': whenever the path part matches.
  EXPECT_EQ((Texts{"*/ads/* 3/77"}), Check("http://other.example/ads/banner"));
  EXPECT_EQ((Texts{"site.example/* 3/77", "*/ads/* 3/77"}), Check("http://site.example/ads/x"));
  // Host '*' with path '*' or none is never reported.
  EXPECT_EQ(Texts{}, Check("http://other.example/news"));
}

}  // namespace
