// Matching canonical URL texts against committed legacy masks: the host and
// rest phases, anchoring, repeated reports, the categories of black masks,
// and the bounded state pool.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "tests/url_database/legacy_mask_fixture.h"
#include "url_database/category/category_weight_sets.h"
#include "url_database/db/database.h"
#include "url_database/mask/legacy/legacy_mask_matcher.h"

namespace rzk::test {
namespace {

using um::db::mask::LegacyMaskMatcher;

struct Committed : Engine {
  explicit Committed(const std::vector<std::string>& masks) {
    Load(masks);
    Commit();
  }
  std::vector<uint32_t> Ids(const um::CanonicalURL& url) {
    std::vector<um::easy::URLMatch> matches;
    matcher.Match(engine, url, matches);
    return matcher.ids();
  }
  um::db::CategoryWeightSets sets{true};
  LegacyMaskMatcher matcher{sets};
};

TEST(LegacyMaskMatch, HostAndRestPhases) {
  struct Case {
    const char* mask;
    const char* host;
    const char* rest;
    bool matches;
  } cases[] = {
      // Not host-only: the host pattern only matches an empty rest.
      {"b.c", "b.c", "", true},
      {"b.c", "b.c", "/", true},
      {"b.c", "b.c", "/x", true},
      {"b.c", "b.cd", "", false},
      // Host-only: any rest.
      {"*.b.c", "a.b.c", "/any/thing", true},
      {"*.b.c", "x.y.b.c", "", true},
      {"*.b.c", "b.c", "/q", true},
      {"*.b.c", "ab.c", "", false},
      {"b.c/news", "b.c", "/news", true},
      {"b.c/news", "b.c", "/news/", true},
      {"b.c/news", "b.c", "/news/x", true},
      {"b.c/news", "b.c", "/newsx", false},
      {"b.c/news", "b.c", "/new", false},
      // A host-only mask never matches through the rest.
      {"a.b.c", "x.y", "/a.b.c", false},
      // The host slice lacks "www.", so such a mask needs it twice.
      {"www.b.c", "www.b.c", "", false},
      {"www.b.c", "www.www.b.c", "", true},
      // A host part ending in `*` keeps its path patterns.
      {"*/x", "q.r", "/x", true},
      {"*/x", "q.r", "/x/y", true},
      {"*/x", "q.r", "/y", false},
      {"b*/x", "bq.r", "/x", true},
      {"b*/x", "q.r", "/x", false},
      {"/cgi", "", "/cgi", true},
      {"b.c/a?c", "b.c", "/abc", true},
      {"b.c/a?c", "b.c", "/ac", false},
  };
  for (const Case& c : cases) {
    Committed e({c.mask});
    EXPECT_EQ(!e.Ids(Canonical(c.host, c.rest)).empty(), c.matches)
        << c.mask << " on " << c.host << c.rest;
  }
}

TEST(LegacyMaskMatch, ReportsOncePerAcceptingPath) {
  Committed e({"*a*"});
  EXPECT_EQ(e.Ids(Canonical("aa")), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(e.Ids(Canonical("a")), (std::vector<uint32_t>{0}));
}

// Paths through '*a*a*a*' grow combinatorially with the text; a run
// reports the mask a bounded number of times instead.
TEST(LegacyMaskMatch, ManyPathsAreReportedBoundedly) {
  Committed e({"*a*a*a*"});
  const std::vector<uint32_t> ids = e.Ids(Raw(std::string(300, 'a')));
  EXPECT_EQ(ids.size(), um::db::mask::PackedTrieWalker::kMaxReportsPerId);
  EXPECT_EQ(e.Ids(Raw("aaa")).size(), 1u);
  EXPECT_EQ(e.Ids(Raw("aaaa")).size(), 4u);  // small counts stay exact
}

TEST(LegacyMaskMatch, HostPhaseIdsComeFirst) {
  Committed e({"b.c/x*", "*.b.c"});  // mask 1 is host-only
  EXPECT_EQ(e.Ids(Canonical("a.b.c", "/x")), (std::vector<uint32_t>{1}));
  EXPECT_EQ(e.Ids(Canonical("b.c", "/x")), (std::vector<uint32_t>{1, 0}));
}

// Of two masks with the same pattern the first loaded one is reported,
// whatever their text order.
TEST(LegacyMaskMatch, EqualPatternsKeepTheFirstLoadedMask) {
  Committed ab({"z.y/*", "b.c/x/*", "b.c/x"});
  EXPECT_EQ(ab.Ids(Canonical("b.c", "/x/q")), (std::vector<uint32_t>{1}));
  EXPECT_EQ(ab.Ids(Canonical("b.c", "/x")), (std::vector<uint32_t>{1}));
  Committed ba({"b.c/x", "b.c/x/*"});
  EXPECT_EQ(ba.Ids(Canonical("b.c", "/x/q")), (std::vector<uint32_t>{0}));
}

// Thousands of masks under few hosts make large runs of sorted patterns
// that share long prefixes and split into groups of every size: each mask
// still matches its own URLs alone.
TEST(LegacyMaskMatch, LargeSharedRunsMatchEachMaskAlone) {
  const char* const hosts[] = {"a-long-shared-host-name.example.com", "b.c", "*.d.e"};
  std::vector<std::string> masks;
  for (uint32_t i = 0; i < 3000; ++i) {
    const std::string path = "/p" + std::to_string(i * 7919 % 100000);
    masks.push_back(std::string(hosts[i % 3]) + path + (i % 2 ? "/*" : ""));
  }
  Committed e(masks);
  for (uint32_t i = 0; i < masks.size(); i += 7) {
    const std::string host = i % 3 == 2 ? std::string("x.d.e") : std::string(hosts[i % 3]);
    const std::string path = "/p" + std::to_string(i * 7919 % 100000);
    const std::vector<uint32_t> own = {i};
    EXPECT_EQ(e.Ids(Canonical(host, path)), own) << masks[i];
    EXPECT_EQ(e.Ids(Canonical(host, path + "/q")), own) << masks[i];
    EXPECT_TRUE(e.Ids(Canonical(host, path + "q")).empty()) << masks[i];
  }
}

TEST(LegacyMaskMatch, LowByteLiteralsMatchOnlyThemselves) {
  Committed e({"*x", "?x", std::string("\x01x"), "ax"});
  EXPECT_EQ(e.Ids(Raw(std::string("\x01x"))), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(e.Ids(Raw("ax")), (std::vector<uint32_t>{3, 1, 0}));
  EXPECT_EQ(e.Ids(Raw(std::string("\x02x"))), (std::vector<uint32_t>{1, 0}));
}

TEST(LegacyMaskMatch, WithoutTrieNothingMatchesAndMatchesStay) {
  Committed e({""});
  std::vector<um::easy::URLMatch> matches(2);
  EXPECT_FALSE(e.matcher.Match(e.engine, Canonical("b.c"), matches));
  EXPECT_EQ(matches.size(), 2u);
  Engine uncommitted;
  uncommitted.Load({"b.c"});
  EXPECT_FALSE(e.matcher.Match(uncommitted.engine, Canonical("b.c"), matches));
}

// More simultaneous states than the pool holds: the extra ones are lost
// without a report and the run answers from the rest.
TEST(LegacyMaskMatch, StatesBeyondThePoolAreSilentlyLost) {
  std::vector<std::string> masks;
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const char c = static_cast<char>('A' + i);
    masks.push_back(std::string("*") + c + "*");
    text += c;
  }
  Committed e(masks);
  const std::vector<uint32_t> all = e.Ids(Raw(text));
  EXPECT_GT(all.size(), 0u);
  EXPECT_LT(all.size(), 40u);
  // A short text keeps within the pool and finds every mask it holds.
  EXPECT_EQ(e.Ids(Raw("ABC")).size(), 3u);
  // The walker is back at the root for the next run.
  EXPECT_EQ(e.Ids(Raw("A")), (std::vector<uint32_t>{0}));
}

// The ids of a run equal those of the plain walk, one Step per byte, read
// after the host (host-only masks) and at the end (the others): masks that
// start with "*." and end with "/*" as URL lists hold them, host-only and
// other masks accepted at the same place, `?`, repeated paths past the
// report bound, and more states than the pool holds.
TEST(LegacyMaskMatch, IdsEqualThoseOfAPerByteWalk) {
  using um::db::mask::PackedTrieWalker;
  struct Case {
    std::vector<std::string> masks;
    std::vector<um::CanonicalURL> urls;
  };
  std::vector<std::string> pool;
  std::string poolText;
  for (int i = 0; i < 40; ++i) {
    pool.push_back(std::string("*").append(1, static_cast<char>('A' + i)).append("*"));
    poolText += static_cast<char>('A' + i);
  }
  const std::vector<Case> cases = {
      {{"*.mk1.example.net/*", "*.mk12.example.net/*", "mk1.example.net/x*", "*.example.net"},
       {Canonical("www.cdn.mk12.example.net", "/dir3/page7.html?id=7"),
        Canonical("mk1.example.net", "/x/y.html"), Canonical("mk1.example.net"),
        Canonical("miss1.example.info", "/a.b.c"), Canonical("cdn.mk1.example.ne", "/x")}},
      {{"b.c", "*.b.c", "b.c/*", "*b.c*", "b.c/x?z"},
       {Canonical("b.c"), Canonical("a.b.c", "/"), Canonical("b.c", "/xyz"),
        Canonical("ab.c", "/b.c/b.c")}},
      {{"*a*a*", "*.a", "a?a*"},
       {Raw(std::string(40, 'a'), std::string("/").append(300, 'a')), Raw("a.a", "/a"),
        Raw("aba")}},
      {pool, {Raw(poolText), Raw(poolText, std::string("/").append(poolText)), Raw("ABC", "/DEF")}},
  };
  for (const Case& c : cases) {
    Committed e(c.masks);
    ASSERT_NE(e.engine.trie(), nullptr) << c.masks[0];
    for (const um::CanonicalURL& url : c.urls) {
      PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kUnsigned);
      walker.Reset(e.engine.trie());
      const auto* bytes = reinterpret_cast<const uint8_t*>(url.text.data());
      for (uint32_t i = url.hostOffset; i < url.hostEnd; ++i) walker.Step(bytes[i]);
      std::vector<uint32_t> want;
      walker.AppendAcceptingIds(&want, [&](uint32_t id) { return e.engine.IsHostOnly(id); });
      for (uint32_t i = url.hostEnd; i < url.keyEnd; ++i) walker.Step(bytes[i]);
      walker.AppendAcceptingIds(&want, [&](uint32_t id) { return !e.engine.IsHostOnly(id); });
      // Twice: a matcher's second run starts afresh.
      EXPECT_EQ(e.Ids(url), want) << c.masks[0] << " on " << url.text;
      EXPECT_EQ(e.Ids(url), want) << c.masks[0] << " on " << url.text;
    }
  }
}

// Through a database image: black masks name category sets, white masks
// answer only whether they matched.
class LegacyMaskDatabase : public ::testing::Test {
 protected:
  void Build(const rzk::test::ImageWriter& image) {
    db.AttachMaskEngines(std::make_unique<LegacyURLMasks>(), std::make_unique<LegacyURLMasks>());
    db.CreateMaskLoadPhaseData();
    ASSERT_EQ(db.Load(rzk::test::MakeFile(image.Build()), 1), um::db::LoadResult::Ok);
    ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  }
  const LegacyURLMasks& black() { return static_cast<const LegacyURLMasks&>(*db.blackMasks()); }
  const LegacyURLMasks& white() { return static_cast<const LegacyURLMasks&>(*db.whiteMasks()); }
  um::db::Database db{true};
};

TEST_F(LegacyMaskDatabase, BlackMaskAddsOneMatchPerPairWithItsRawText) {
  rzk::test::ImageWriter image;
  const uint16_t three = image.AddSet({{7, 90}, {3, 50}, {3, 40}});
  const uint16_t one = image.AddSet({{9, 100}});
  rzk::test::AddBlackMask(image, "b.c/a\\*", three);
  rzk::test::AddBlackMask(image, "*z*", one);
  rzk::test::AddWhiteMask(image, "w.x");
  Build(image);

  LegacyMaskMatcher matcher(db.categoryWeightSets());
  std::vector<um::easy::URLMatch> matches;
  EXPECT_TRUE(matcher.Match(black(), Canonical("b.c", "/a*"), matches));
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].category, 3u);
  EXPECT_EQ(matches[0].weight, 40u);
  EXPECT_EQ(matches[1].weight, 50u);
  EXPECT_EQ(matches[2].category, 7u);
  for (const auto& m : matches) EXPECT_EQ(m.text, "b.c/a\\*");

  matches.clear();
  EXPECT_TRUE(matcher.Match(black(), Canonical("zz"), matches));
  ASSERT_EQ(matches.size(), 2u);  // '*z*' twice over "zz", its pair each time
  EXPECT_EQ(matches[1].category, 9u);
  EXPECT_EQ(matches[1].text, "*z*");

  matches.clear();
  EXPECT_TRUE(matcher.Match(white(), Canonical("w.x"), matches));
  EXPECT_TRUE(matches.empty());
  EXPECT_FALSE(matcher.Match(white(), Canonical("w.y"), matches));
}

// A black section that fails part-way leaves its masks' sets in step: the
// next image's mask reports its own set, not one queued for a lost mask.
TEST_F(LegacyMaskDatabase, FailedBlackSectionDoesNotShiftLaterSets) {
  db.AttachMaskEngines(std::make_unique<LegacyURLMasks>(), std::make_unique<LegacyURLMasks>());
  db.CreateMaskLoadPhaseData();
  rzk::test::ImageWriter broken;
  const uint16_t first = broken.AddSet({{1, 100}});
  const uint16_t lost = broken.AddSet({{2, 100}});
  rzk::test::AddBlackMask(broken, "a.b/x", first);
  rzk::test::AddRawMaskBytes(broken, um::db::BlackMasks, "c.d/unterminated", 1, lost);
  EXPECT_EQ(db.Load(rzk::test::MakeFile(broken.Build()), 1), um::db::LoadResult::BadData);

  rzk::test::ImageWriter next;
  next.AddSet({{2, 100}});
  const uint16_t own = next.AddSet({{3, 100}});
  rzk::test::AddBlackMask(next, "e.f/y", own);
  ASSERT_EQ(db.Load(rzk::test::MakeFile(next.Build()), 1), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);

  LegacyMaskMatcher matcher(db.categoryWeightSets());
  std::vector<um::easy::URLMatch> matches;
  EXPECT_TRUE(matcher.Match(black(), Canonical("e.f", "/y"), matches));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].category, 3u);
  EXPECT_EQ(matches[0].text, "e.f/y");
  matches.clear();
  EXPECT_TRUE(matcher.Match(black(), Canonical("a.b", "/x"), matches));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].category, 1u);
}

}  // namespace
}  // namespace rzk::test
