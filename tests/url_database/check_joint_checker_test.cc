// Both checker families over the joint mask engines, on images made by the
// test writer: masks and hashes together.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/joint_mask_run.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/database.h"
#include "url_database/mask/joint/joint_url_masks.h"

namespace {

using um::db::mask::JointURLMasks;
using Texts = std::vector<std::string>;

Texts TextsOf(const um::easy::CheckResult& result) {
  Texts texts;
  for (const auto& m : *result.matches) {
    texts.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight));
  }
  return texts;
}

class FixedResolver : public um::easy::IPResolverI {
 public:
  explicit FixedResolver(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<std::string> Resolve(const std::string&) override { return names_; }

 private:
  std::vector<std::string> names_;
};

class JointCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_.AttachMaskEngines(std::make_unique<JointURLMasks>(),
                                std::make_unique<JointURLMasks>());
    database_.CreateMaskLoadPhaseData();
    dozo::ImageWriter writer;
    const uint16_t hashSet = writer.AddSet({{1, 90}});
    const uint16_t maskSet = writer.AddSet({{6, 100}, {2, 95}});
    writer.AddBlackHash("hashed.example", hashSet);
    writer.AddWhiteHash("white.example");
    dozo::AddBlackMask(writer, "masked.example", maskSet);
    dozo::AddBlackMask(writer, "hashed.example", maskSet);
    dozo::AddBlackMask(writer, "*.evil.example/*", maskSet);
    dozo::AddWhiteMask(writer, "good.example");
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(dozo::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database_.Commit());
  }

  template <class Checker>
  Texts Run(const char* url, um::easy::IPResolverI* resolver, uint32_t* verdict) {
    Checker checker(database_);
    const um::easy::CheckResult* result = checker.Check(url, resolver);
    *verdict = result->verdict;
    return TextsOf(*result);
  }

  um::db::Database database_{false};
};

TEST_F(JointCheckerTest, Table) {
  FixedResolver resolver({"masked.example", "www.x.evil.example"});
  const struct {
    const char* url;
    bool withResolver;
    uint32_t verdict;
    Texts darEde;
    Texts zev;  // when different from darEde
    bool zevDiffers;
  } kCases[] = {
      {"http://white.example/a", false, um::easy::White, {}, {}, false},
      {"http://good.example/", false, um::easy::White, {}, {}, false},
      {"http://masked.example/", false, um::easy::Black,
       {"masked.example 2/95", "masked.example 6/100"}, {}, false},
      // The hash hit keeps the matching mask from running.
      {"http://hashed.example/", false, um::easy::Black, {"hashed.example 1/90"}, {}, false},
      {"http://a.evil.example/page", false, um::easy::Black,
       {"*.evil.example/* 2/95", "*.evil.example/* 6/100"}, {}, false},
      {"http://other.example/", false, um::easy::NotFound, {}, {}, false},
      // The address misses; its names hit the masks.
      {"http://10.1.2.3/p", true, um::easy::Black,
       {"masked.example 2/95", "masked.example 6/100", "*.evil.example/* 2/95",
        "*.evil.example/* 6/100"},
       {"masked.example 2/95", "masked.example 6/100"}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    uint32_t verdict = 99;
    EXPECT_EQ(c.darEde, Run<anon::easy::DarEdeUrlChecker<JointURLMasks>>(
                            c.url, c.withResolver ? &resolver : nullptr, &verdict));
    EXPECT_EQ(c.verdict, verdict);
    EXPECT_EQ(c.zevDiffers ? c.zev : c.darEde,
              Run<anon::easy::ZEVUrlChecker<JointURLMasks>>(
                  c.url, c.withResolver ? &resolver : nullptr, &verdict));
    EXPECT_EQ(c.verdict, verdict);
  }
}

class JointMaskPartsTest : public ::testing::Test {
 protected:
  void Load(const std::vector<const char*>& blackMasks) {
    database_.AttachMaskEngines(std::make_unique<JointURLMasks>(),
                                std::make_unique<JointURLMasks>());
    database_.CreateMaskLoadPhaseData();
    dozo::ImageWriter writer;
    const uint16_t set = writer.AddSet({{3, 77}});
    for (const char* mask : blackMasks) dozo::AddBlackMask(writer, mask, set);
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(dozo::MakeFile(writer.Build()), um::db::LoadURLData));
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
