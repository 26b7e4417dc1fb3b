// The check-factory selector and the factory operations: which kinds make
// which factory, keyword matchers only for DarEde, load results, and images
// accumulated before one commit.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/check/dar_ede_url_checker.h"
#include "url_database/check/legacy_mask_run.h"
#include "url_database/create_check_factory.h"
#include "url_database/errors.h"
#include "url_database/factory/check_factory_family.h"
#include "url_database/mask/legacy/legacy_url_masks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns the outcome into text so that success and refusal fit in one table column. Only um::Error
// is translated; another exception type would escape and fail the test.
std::string MessageOf(int checker, int masks) {
  try {
    anon::easy::CreateCheckFactory(checker, masks);
  } catch (const um::Error& e) {
    return e.what();
  }
  return "made";
}

std::string KeywordMatcherOf(int checker, int masks) {
  // Created outside the try block, so a kind the selector refuses throws out of this helper. Call
  // it only for kinds that can be made.
  auto factory = anon::easy::CreateCheckFactory(checker, masks);
  try {
    // A null matcher gets its own text, so it is not mistaken for either a real matcher or the
    // exception.
    return factory->CreateKeywordMatcher() ? "matcher" : "null";
  } catch (const um::Error& e) {
    return e.what();
  }
}

TEST(FactorySelector, KindsTable) {
  // Only 0 and 1 are accepted for either kind, and one bad value is enough to refuse the pair. A
  // null matcher column marks the pairs for which no factory exists to ask.
  const struct {
    int checker, masks;
    const char* made;
    const char* matcher;
  } kCases[] = {
      {1, 0, "made", "matcher"},
      {1, 1, "made", "matcher"},
      {0, 0, "made", "Not supported"},
      {0, 1, "made", "Not supported"},
      {1, 2, "Not implemented yet", nullptr},
      {2, 0, "Not implemented yet", nullptr},
      {2, 1, "Not implemented yet", nullptr},
      {-1, 0, "Not implemented yet", nullptr},
      {0, -1, "Not implemented yet", nullptr},
      // The masks kind is examined first.
      {7, 9, "Not implemented yet", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.checker) + "," + std::to_string(c.masks));
    EXPECT_EQ(MessageOf(c.checker, c.masks), c.made);
    if (c.matcher != nullptr) {
      EXPECT_EQ(KeywordMatcherOf(c.checker, c.masks), c.matcher);
    }
  }
}

TEST(FactorySelector, BaseFactoryHasNoKeywordMatcher) {
  // Even with the DarEde checker as its parameter the base template refuses, so the matcher of the
  // selector's DarEde factory comes from a more derived class, not from the checker type.
  anon::easy::CheckFactory<um::db::mask::LegacyURLMasks, anon::easy::DarEdeUrlChecker, true> base;
  EXPECT_THROW(base.CreateKeywordMatcher(), um::Error);
}

// Values 1 to 3 keep their meaning and everything else tried becomes Ok, including 4. A new
// failure code therefore has to be added to NormalizeLoadResult, or it would be reported as
// success.
TEST(FactorySelector, NormalizeLoadResult) {
  const struct {
    uint32_t in;
    um::db::LoadResult out;
  } kCases[] = {{0, um::db::LoadResult::Ok},      {1, um::db::LoadResult::BadFormat},
                {2, um::db::LoadResult::BadData}, {3, um::db::LoadResult::ReadError},
                {4, um::db::LoadResult::Ok},      {0xFFFFFFFF, um::db::LoadResult::Ok}};
  for (const auto& c : kCases) EXPECT_EQ(anon::easy::NormalizeLoadResult(c.in), c.out) << c.in;
}

std::vector<std::string> Keywords(um::easy::CheckFactoryI& factory, const std::string& text) {
  std::vector<std::string> out;
  // The matcher is held in a variable because the list returned by Match belongs to it and is read
  // throughout the loop.
  auto matcher = factory.CreateKeywordMatcher();
  for (const auto& m : *matcher->Match(reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<uint32_t>(text.size()))) {
    out.push_back(m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight) + "@" +
                  std::to_string(m.offset));
  }
  return out;
}

// Gives the verdict followed by each match, such as "2 one.example 1/90", or the bare number when
// nothing matched. The checker stays alive until the end because it owns the result being read.
std::string Verdict(um::easy::CheckFactoryI& factory, const std::string& url) {
  auto checker = factory.CreateURLChecker();
  const um::easy::CheckResult* r = checker->Check(url, nullptr);
  std::string out = std::to_string(r->verdict);
  for (const auto& m : *r->matches) {
    out += " " + m.text + " " + std::to_string(m.category) + "/" + std::to_string(m.weight);
  }
  return out;
}

TEST(FactoryLoad, TwoImagesAreVisibleAfterOneCommit) {
  for (int masks : {0, 1}) {
    SCOPED_TRACE(masks);
    rzk::test::ImageWriter first;
    const uint16_t a = first.AddSet({{1, 90}});
    first.AddBlackHash("one.example", a);
    rzk::test::AddBlackMask(first, "mask-one.example", a);
    rzk::test::AddKeyword(first, "alpha", a);
    rzk::test::ImageWriter second;
    // A link is only good for the writer that returned it. After both loads each key must still
    // lead to its own image's set, so the two sets differ in category and weight.
    const uint16_t b = second.AddSet({{2, 80}});
    second.AddBlackHash("two.example", b);
    second.AddWhiteHash("white.example");
    rzk::test::AddKeyword(second, "*beta", b);

    auto factory = anon::easy::CreateCheckFactory(1, masks);
    ASSERT_EQ(factory->Load(rzk::test::MakeFile(first.Build())), um::db::LoadResult::Ok);
    ASSERT_EQ(factory->Load(rzk::test::MakeFile(second.Build())), um::db::LoadResult::Ok);
    // One commit covers both images; the lookups below mix hashes, masks and keywords from either
    // of them.
    ASSERT_EQ(factory->Commit(), um::db::LoadResult::Ok);
    EXPECT_EQ(Verdict(*factory, "http://one.example/"), "2 one.example 1/90");
    EXPECT_EQ(Verdict(*factory, "http://two.example/"), "2 two.example 2/80");
    EXPECT_EQ(Verdict(*factory, "http://mask-one.example/x"), "2 mask-one.example 1/90");
    EXPECT_EQ(Verdict(*factory, "http://white.example/"), "1");
    EXPECT_EQ(Verdict(*factory, "http://none.example/"), "0");
    // The first alpha ends at a space and counts. The second, at offset 6, is followed by a letter
    // and is dropped. The leading star lets beta start inside a word, at 6 + 5 = 11, and it ends
    // with the text.
    EXPECT_THAT(Keywords(*factory, "alpha alphabeta"),
                ElementsAre("alpha 1/90@0", "*beta 2/80@11"));
  }
}

TEST(FactoryLoad, ResultsOfLoadAndCommit) {
  rzk::test::ImageWriter good;
  good.AddBlackHash("one.example", good.AddSet({{1, 90}}));
  // A copy of the writer, so changing its magic leaves the good image intact for the later loads.
  rzk::test::ImageWriter bad_magic = good;
  bad_magic.Override(rzk::test::Magic, 0x42444656);
  auto factory = anon::easy::CreateCheckFactory(1, 0);
  EXPECT_EQ(factory->Load(rzk::test::MakeFile(bad_magic.Build())), um::db::LoadResult::BadFormat);
  // The image is cut off after 91 bytes, so a read runs past its end; this counts as a read error,
  // not as a bad format.
  EXPECT_EQ(factory->Load(rzk::test::MakeFile(good.BuildTruncated(91))),
            um::db::LoadResult::ReadError);
  // The same factory is kept after two failed loads to show that they do not block or spoil a
  // later good one.
  EXPECT_EQ(factory->Load(rzk::test::MakeFile(good.Build())), um::db::LoadResult::Ok);
  EXPECT_EQ(factory->Commit(), um::db::LoadResult::Ok);
  EXPECT_EQ(Verdict(*factory, "http://one.example/"), "2 one.example 1/90");
}

TEST(FactoryLoad, ZevLoadsNoKeywords) {
  // An odd-sized keyword section: DarEde reads it and fails, ZEV never
  // reads it.
  rzk::test::ImageWriter writer;
  const uint16_t link = writer.AddSet({{1, 90}});
  writer.AddBlackHash("one.example", link);
  // The length is given explicitly because the text contains zero bytes; without it the string
  // would end after the first letter. Seven bytes make the section odd-sized.
  rzk::test::AddRawKeywordBytes(writer, std::string("a\0b\0\0\0\0", 7), 1, {link});
  const std::string image = writer.Build();
  for (int masks : {0, 1}) {
    SCOPED_TRACE(masks);
    auto zev = anon::easy::CreateCheckFactory(0, masks);
    EXPECT_EQ(zev->Load(rzk::test::MakeFile(image)), um::db::LoadResult::Ok);
    EXPECT_EQ(zev->Commit(), um::db::LoadResult::Ok);
    EXPECT_EQ(Verdict(*zev, "http://one.example/"), "2 one.example 1/90");
    auto dar_ede = anon::easy::CreateCheckFactory(1, masks);
    // The keyword section alone makes DarEde refuse the image, although its hash part is the one
    // ZEV has just answered from.
    EXPECT_EQ(dar_ede->Load(rzk::test::MakeFile(image)), um::db::LoadResult::BadData);
  }
}

TEST(FactoryChecker, ListIsReusedAndCleared) {
  rzk::test::ImageWriter writer;
  writer.AddBlackHash("one.example", writer.AddSet({{1, 90}}));
  auto factory = anon::easy::CreateCheckFactory(1, 0);
  ASSERT_EQ(factory->Load(rzk::test::MakeFile(writer.Build())), um::db::LoadResult::Ok);
  ASSERT_EQ(factory->Commit(), um::db::LoadResult::Ok);
  auto checker = factory->CreateURLChecker();
  const um::easy::CheckResult* hit = checker->Check("http://one.example/", nullptr);
  EXPECT_EQ(hit->verdict, um::easy::Black);
  // Read before the next Check, which overwrites this same list.
  EXPECT_EQ(hit->matches->size(), 1u);
  const um::easy::CheckResult* miss = checker->Check("http://none.example/", nullptr);
  // Both pointers name one result object owned by the checker, so hit now describes the miss.
  // Callers must copy what they need before checking another address.
  EXPECT_EQ(miss, hit);
  EXPECT_EQ(miss->verdict, um::easy::NotFound);
  EXPECT_THAT(*miss->matches, IsEmpty());
}

}  // namespace
