// Both checker families over both mask engines, on images made by the test
// writer: masks and hashes together. One table, run for each engine.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/url_database/checker_fixture.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/joint_mask_run.h"
#include "url_database/check/legacy_mask_run.h"
#include "url_database/check/zev_url_checker.h"
#include "url_database/db/database.h"
#include "url_database/mask/joint/joint_url_masks.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

using rzk::test::FixedResolver;
using rzk::test::Texts;
using rzk::test::TextsOf;

// Runs the same table of URLs through both checker families for each mask engine type. SetUp
// attaches the engines, loads one image that holds hashes and masks together and commits it; Run
// then builds a checker over that database and hands back the verdict and the match texts. One
// expected list serves both families, apart from the row where a resolved address has several
// black names: DarEde reports the matches of both names, ZEV those of the first.
template <class Masks>
class CheckerTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_.AttachMaskEngines(std::make_unique<Masks>(), std::make_unique<Masks>());
    database_.CreateMaskLoadPhaseData();
    rzk::test::ImageWriter writer;
    const uint16_t hashSet = writer.AddSet({{1, 90}});
    // The pairs are written as 6 then 2, yet the table expects 2/95 before 6/100, because a loaded
    // set keeps its pairs sorted.
    const uint16_t maskSet = writer.AddSet({{6, 100}, {2, 95}});
    writer.AddBlackHash("hashed.example", hashSet);
    writer.AddWhiteHash("white.example");
    rzk::test::AddBlackMask(writer, "masked.example", maskSet);
    // The host is also a black hash with another set, so a mask run after the hash hit would show
    // up as extra 2/95 and 6/100 texts.
    rzk::test::AddBlackMask(writer, "hashed.example", maskSet);
    rzk::test::AddBlackMask(writer, "*.evil.example/*", maskSet);
    rzk::test::AddWhiteMask(writer, "good.example");
    ASSERT_EQ(um::db::LoadResult::Ok,
              database_.Load(rzk::test::MakeFile(writer.Build()), um::db::LoadURLData));
    ASSERT_EQ(um::db::LoadResult::Ok, database_.Commit());
  }

  template <class Checker>
  Texts Run(const char* url, um::easy::IPResolverI* resolver, uint32_t* verdict) {
    // The result lives inside this local checker, so the verdict and texts are copied out before
    // it goes away.
    Checker checker(database_);
    const um::easy::CheckResult* result = checker.Check(url, resolver);
    *verdict = result->verdict;
    return TextsOf(*result);
  }

  um::db::Database database_{false};
};

using MaskEngines = ::testing::Types<um::db::mask::LegacyURLMasks, um::db::mask::JointURLMasks>;
// Gives the test names a readable engine suffix. Whatever is not the legacy engine is called
// Joint, so a third engine in the list needs its own case here.
struct EngineName {
  template <class Masks>
  static std::string GetName(int) {
    return std::is_same_v<Masks, um::db::mask::LegacyURLMasks> ? "Legacy" : "Joint";
  }
};
TYPED_TEST_SUITE(CheckerTableTest, MaskEngines, EngineName);

TYPED_TEST(CheckerTableTest, Table) {
  FixedResolver resolver({"masked.example", "www.x.evil.example"});
  const struct {
    const char* url;
    bool withResolver;
    uint32_t verdict;
    Texts darEde;
    Texts zev;  // when different from darEde
    // An empty zev list could also mean that no match is expected, so this flag decides whether
    // zev is read at all.
    bool zevDiffers;
  } kCases[] = {
      {"http://white.example/a", false, um::easy::White, {}, {}, false},
      {"http://good.example/", false, um::easy::White, {}, {}, false},
      {"http://masked.example/",
       false,
       um::easy::Black,
       {"masked.example 2/95", "masked.example 6/100"},
       {},
       false},
      // The hash hit keeps the matching mask from running.
      {"http://hashed.example/", false, um::easy::Black, {"hashed.example 1/90"}, {}, false},
      {"http://a.evil.example/page",
       false,
       um::easy::Black,
       {"*.evil.example/* 2/95", "*.evil.example/* 6/100"},
       {},
       false},
      {"http://other.example/", false, um::easy::NotFound, {}, {}, false},
      // The address misses; its names hit the masks.
      {"http://10.1.2.3/p",
       true,
       um::easy::Black,
       {"masked.example 2/95", "masked.example 6/100", "*.evil.example/* 2/95",
        "*.evil.example/* 6/100"},
       {"masked.example 2/95", "masked.example 6/100"},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    uint32_t verdict = 99;
    // In a typed test the fixture is a dependent base, hence this-> to find Run and the template
    // keyword to parse its argument list.
    EXPECT_EQ(c.darEde, this->template Run<anon::easy::DarEdeUrlChecker<TypeParam>>(
                            c.url, c.withResolver ? &resolver : nullptr, &verdict));
    EXPECT_EQ(c.verdict, verdict);
    EXPECT_EQ(c.zevDiffers ? c.zev : c.darEde,
              this->template Run<anon::easy::ZEVUrlChecker<TypeParam>>(
                  c.url, c.withResolver ? &resolver : nullptr, &verdict));
    EXPECT_EQ(c.verdict, verdict);
  }
}

}  // namespace
