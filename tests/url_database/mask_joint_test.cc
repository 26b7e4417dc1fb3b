// The joint URL-mask engine: loading, pair table, and matching hosts and
// paths through the two tries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/dozo/capturing_logger.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/dozo/memory_file.h"
#include "url_database/category/category_link_view.h"
#include "url_database/check/joint_collect.h"
#include "url_database/db/database.h"
#include "url_database/errors.h"
#include "url_database/load/load_arena.h"
#include "url_database/load/section.h"
#include "url_database/load_result.h"
#include "url_database/mask/joint/joint_mask_matcher.h"
#include "url_database/mask/joint/joint_masks_load_phase.h"
#include "url_database/mask/joint/joint_url_masks.h"
#include "url_database/mask/joint/mask_parts.h"

namespace um::db::mask {
namespace {

using Indexes = std::vector<uint32_t>;

// A zero byte ends each mask, so an empty mask still takes one byte: {"", "ab.cd"} becomes 7
// bytes.
std::string SectionBytes(const std::vector<std::string>& masks) {
  std::string bytes;
  for (const std::string& m : masks) bytes += m + '\0';
  return bytes;
}

// A set-section copy in which set s starts at byte 3 * s holding the index
// indexes[s]; link k names set k.
struct Links {
  // Each index is written as three bytes and each link as two, low byte first. For {11, 12} the
  // second set is 12, 0, 0 at byte 3 and its link is 3, 0. An index must fit 24 bits, and the byte
  // offset of the last set must fit 16.
  explicit Links(const Indexes& indexes) {
    for (size_t s = 0; s < indexes.size(); ++s) {
      for (int b = 0; b < 3; ++b) sets.push_back(uint8_t(indexes[s] >> (8 * b)));
      links.push_back(uint8_t(3 * s));
      links.push_back(uint8_t((3 * s) >> 8));
    }
    // The view holds raw pointers into the two vectors, so they are taken only once both have
    // stopped growing. A copied Links would still point at the buffers of the one it was copied
    // from.
    view.sets = sets.data();
    view.links = links.data();
    view.available = indexes.size();
  }
  std::vector<uint8_t> sets;
  std::vector<uint8_t> links;
  CategoryLinkView view;
};

// One engine with its load-phase data and a matcher. Tests load one or more sections, commit, and
// only then match.
struct Engine {
  Engine() { engine.CreateLoadPhaseData(arena, slot); }

  // The cast is unchecked; it holds because the constructor lets JointURLMasks itself fill the
  // slot.
  JointMasksLoadPhaseTemporals& data() { return static_cast<JointMasksLoadPhaseTemporals&>(*slot); }

  // The count is passed apart from the bytes, so that a test can announce more masks than the
  // section holds. Non-null links choose the load that also takes category sets, even when they
  // hold no link.
  void LoadBytes(const std::string& bytes, uint32_t count, const Links* links = nullptr,
                 rzk::test::FileFaults faults = {}) {
    Section section;
    section.size = uint32_t(bytes.size());
    section.count = count;
    auto file = rzk::test::MakeFile(bytes, faults);
    if (links) {
      engine.LoadMasksWithCategories(section, file, *slot, links->view);
    } else {
      engine.LoadMasks(section, file, *slot);
    }
  }
  void Load(const std::vector<std::string>& masks, const Links* links = nullptr) {
    LoadBytes(SectionBytes(masks), uint32_t(masks.size()), links);
  }
  void Commit() { engine.Commit(*slot); }

  // Mask indexes reported for a host and a path text, in report order.
  Indexes Match(const std::string& host, const std::string& path) {
    // One matcher serves successive calls, so each call selects the engine again and must report
    // nothing left over from the call before.
    matcher.Select(&engine);
    const auto* p = reinterpret_cast<const uint8_t*>(path.data());
    const auto* h = reinterpret_cast<const uint8_t*>(host.data());
    matcher.MatchPath(p, p + path.size());
    matcher.MatchHost(h, h + host.size());
    Indexes out;
    // The two tries are matched separately and yield only ids. A mask is reported when the pair
    // table joins a matched host id, or the any-host slot, with a matched path id or the any-path
    // key.
    anon::easy::CollectJointMasks(engine.pairs(), engine.slotStarts(), matcher.hostIds(),
                                  matcher.pathIds(), [&](uint32_t m) { out.push_back(m); });
    return out;
  }

  // Declared first and so destroyed last, after the load-phase data that was created with it.
  LoadArena arena;
  JointURLMasks engine;
  URLMasksI::LoadPhaseDataPtr slot;
  JointMaskMatcher matcher;
};

// The path is given without its leading slash: mask 'ab.cd/x' is tried with host 'ab.cd' and path
// 'x'.
struct MatchCase {
  std::string host;
  std::string path;
  bool matches;
};

TEST(MaskJoint, MatchesHostsAndPaths) {
  const std::vector<std::pair<std::string, std::vector<MatchCase>>> table = {
      {"ab.cd",
       {{"ab.cd", "", true},
        {"ab.cd", "x/y", true},
        {"xab.cd", "", false},
        {"x.ab.cd", "", false}}},
      {".ab.cd", {{"ab.cd", "", true}, {"ab.cd", "q", true}, {".ab.cd", "", false}}},
      {"*.ab.cd",
       {{"ab.cd", "", true},
        {"x.ab.cd", "", true},
        {"x.y.ab.cd", "p", true},
        {"xab.cd", "", false}}},
      {"*.", {{"x.", "", true}, {".", "", true}, {"x", "", false}}},  // no variant
      {".c", {{".c", "", true}, {"c", "", false}}},                   // dot kept
      {"ab.cd/x",
       {{"ab.cd", "x", true},
        {"ab.cd", "x/", true},
        {"ab.cd", "x/y", true},
        {"ab.cd", "xy", false},
        {"ab.cd", "", false}}},
      {"ab.cd/x/", {{"ab.cd", "x", true}, {"ab.cd", "x/y", true}, {"ab.cd", "xy", false}}},
      {"ab.cd/x*",
       {{"ab.cd", "x", true},
        {"ab.cd", "xy", true},
        {"ab.cd", "x/y", true},
        {"ab.cd", "y", false}}},
      {"ab.cd/", {{"ab.cd", "", true}, {"ab.cd", "z", true}}},
      {"ab.cd/*", {{"ab.cd", "", true}, {"ab.cd", "z/w", true}}},
      {"ab.cd/x/*", {{"ab.cd", "x", true}, {"ab.cd", "x/y", true}, {"ab.cd", "xy", false}}},
      {"ab.cd/x*/*", {{"ab.cd", "xy", true}, {"ab.cd", "x/y", true}}},
      {"/x", {{"", "x", false}, {"a.b", "x", false}}},
      {"*", {{"a.b", "", false}, {"a.b", "x", false}}},
      {"*/*", {{"a.b", "x", false}}},
      {"*/x", {{"a.b", "x", true}, {"q", "x/y", true}, {"a.b", "y", false}}},
      {"a\\*b", {{"a*b", "", true}, {"axb", "", false}}},
      {"ab\\", {{"ab\\", "", true}, {"ab", "", false}}},
      {"a?c.d", {{"abc.d", "", true}, {"ac.d", "", false}}},
      {"\xE9t\xE9.fr", {{"\xE9t\xE9.fr", "", true}, {"ete.fr", "", false}}},
  };
  for (const auto& [mask, cases] : table) {
    // A fresh engine for each mask, so that the only index a match can report is 0.
    Engine e;
    e.Load({mask});
    e.Commit();
    for (const MatchCase& c : cases) {
      const Indexes got = e.Match(c.host, c.path);
      EXPECT_EQ(!got.empty(), c.matches)
          << "mask '" << mask << "' host '" << c.host << "' path '" << c.path << "'";
      // Repeats of the index are accepted, since one mask may match in several ways.
      for (uint32_t m : got) EXPECT_EQ(m, 0u);
    }
  }
}

TEST(MaskJoint, EveryMaskTakesAnIndexAndTheFirstMaskKeepsAPair) {
  Engine e;
  // Set indexes start at 11, so that a set index can't be mistaken for a mask index.
  const Links links({11, 12, 13, 14});
  e.Load({"", "ab.cd", "ab.cd", "*.ab.cd"}, &links);
  e.Commit();
  ASSERT_EQ(e.engine.maskCount(), 4u);
  EXPECT_EQ(e.engine.MaskText(0), "");
  EXPECT_EQ(e.engine.MaskText(3), "*.ab.cd");
  EXPECT_EQ(e.engine.setIndexes().count(), 4u);
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(e.engine.setIndexes().Get(m), 11 + m);
  // The duplicate and the host variant of '*.ab.cd' lose (ab.cd, *) to mask 1.
  EXPECT_EQ(e.Match("ab.cd", ""), Indexes{1});
  // Mask 3 lost only the pair of its host variant; its wildcard host still reports subdomains.
  EXPECT_EQ(e.Match("x.ab.cd", ""), Indexes{3});
}

TEST(MaskJoint, PairTableIsSlottedByHostIdWithTheAnyHostSlotLast) {
  Engine e;
  // Host ids: a.b 0, c.d 1. Path ids: y/* 0, y 1, x/* 2, x 3.
  e.Load({"a.b", "c.d/y", "*/x", "/z", "*"});
  e.Commit();
  const auto& pairs = e.engine.pairs();
  std::vector<std::pair<uint32_t, uint32_t>> flat;
  for (const JointMaskPair& p : pairs) flat.emplace_back(p.pathKey, p.maskIndex);
  // Only masks 0 to 2 leave pairs; '/z' and '*' add none. A path such as 'y' gives two, one for
  // the path itself and one for all below it.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {JointURLMasks::kAnyPath, 0},  // slot 0: a.b, any path
      {0, 1},                        // slot 1: c.d, y/* and y
      {1, 1},
      {2, 2},  // slot 2 (host '*'): x/* and x
      {3, 2},
  };
  EXPECT_EQ(flat, want);
  // A slot runs to the start of the next one and the last to the end of the pairs: slot 0 is pair
  // 0, slot 1 is pairs 1 and 2, slot 2 is pairs 3 and 4.
  EXPECT_EQ(e.engine.slotStarts(), (std::vector<uint64_t>{0, 1, 3}));
  // No host id matches 'q.r', so only the any-host slot can answer.
  EXPECT_EQ(e.Match("q.r", "x"), Indexes{2});
  EXPECT_EQ(e.Match("c.d", "y/w"), Indexes{1});
  EXPECT_EQ(e.Match("a.b", "z"), Indexes{0});
}

TEST(MaskJoint, IdReportedAtMost256TimesPerRun) {
  Engine e;
  e.Load({"*a*a*a*a*"});
  e.Commit();
  // The mask needs four of the five letters in order, and there are 5 ways to choose them.
  EXPECT_EQ(e.Match("aaaaa", "").size(), 5u);  // five paths, reported exactly
  // Choosing 4 of 300 letters gives over 330 million ways, so without the cap the id list would
  // explode.
  EXPECT_EQ(e.Match(std::string(300, 'a'), "").size(), 256u);
}

TEST(MaskJoint, SectionEndingEarlyFailsWithTheMissingMasksIndex) {
  rzk::test::ScopedCapture capture;
  Engine e;
  try {
    // Three masks are present but four are announced, so the missing one has the zero-based index
    // 3 that the warning names.
    e.LoadBytes(SectionBytes({"a.b", "c.d", "e.f"}), 4);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error.code, ErrorCode::BadData);
    EXPECT_STREQ(error.what(), "");
  }
  EXPECT_EQ(capture.warnings(), std::vector<std::string>{"DB Load: Mask 3 is out of range!"});
  EXPECT_EQ(e.engine.maskCount(), 3u);  // what came before stays
}

TEST(MaskJoint, SetIndexQueueStaysInStepWithLoadedMasks) {
  Engine e;
  // The second mask has no terminator: only mask 0 gets an id and an index.
  const Links first({5, 9});
  // The explicit length 7 keeps the bytes after the embedded zero, where a plain C string would
  // end.
  EXPECT_THROW(e.LoadBytes(std::string("a.b\0c.d", 7), 2, &first), Error);
  EXPECT_EQ(e.engine.maskCount(), 1u);
  EXPECT_EQ(e.data().setIndexCount, 1u);
  // A failed read queues nothing either.
  const Links failed({6});
  rzk::test::FileFaults faults;
  faults.failRead = 0;
  EXPECT_THROW(e.LoadBytes(SectionBytes({"q.r"}), 1, &failed, faults), intl::FileIOError);
  EXPECT_EQ(e.data().setIndexCount, 1u);
  // The next image's mask 1 reads its own set.
  const Links next({7});
  // The same load-phase data is used again after two failed loads, and mask 0 from the first of
  // them is still in it.
  e.Load({"x.y"}, &next);
  e.Commit();
  ASSERT_EQ(e.engine.setIndexes().count(), 2u);
  EXPECT_EQ(e.engine.setIndexes().Get(0), 5u);
  // A set left queued by the failed loads would show up here as 9 or 6.
  EXPECT_EQ(e.engine.setIndexes().Get(1), 7u);
  EXPECT_EQ(e.Match("x.y", ""), Indexes{1});
}

TEST(MaskJoint, ImageFailingInItsMaskSectionLeavesLaterImagesTheirSets) {
  Database db(true);
  db.AttachMaskEngines(std::make_unique<JointURLMasks>(), std::make_unique<JointURLMasks>());
  db.CreateMaskLoadPhaseData();

  rzk::test::ImageWriter first;
  const uint16_t a = first.AddSet({{1, 10}});
  const uint16_t b = first.AddSet({{2, 20}});
  rzk::test::AddBlackMask(first, "a.b", a);
  rzk::test::AddRawMaskBytes(first, BlackMasks, "c.d", 1, b);  // no terminator
  // A failed image is not rolled back: 'a.b' keeps index 0, so 'x.y' of the next image becomes
  // mask 1.
  EXPECT_EQ(db.Load(rzk::test::MakeFile(first.Build()), LoadURLData), LoadResult::BadData);

  rzk::test::ImageWriter second;
  const uint16_t c = second.AddSet({{3, 30}});
  rzk::test::AddBlackMask(second, "x.y", c);
  ASSERT_EQ(db.Load(rzk::test::MakeFile(second.Build()), LoadURLData), LoadResult::Ok);
  ASSERT_EQ(db.Commit(), LoadResult::Ok);

  const auto& black = static_cast<const JointURLMasks&>(*db.blackMasks());
  ASSERT_EQ(black.maskCount(), 2u);
  ASSERT_EQ(black.setIndexes().count(), 2u);
  // Had the set of the unterminated 'c.d' stayed queued, mask 1 would resolve to category 2.
  const auto pairs = db.categoryWeightSets().PairsOf(black.setIndexes().Get(1));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].category, 3);  // x.y reads its own set, not the failed mask's
}

TEST(MaskJoint, EmptyBlackSectionReadsNoLinks) {
  Engine e;
  const Links none({});
  e.LoadBytes("", 5, &none);  // size 0: nothing read, whatever the count
  EXPECT_EQ(e.engine.maskCount(), 0u);
  // More masks than links is refused before any mask is read.
  EXPECT_THROW(e.Load({"a.b", "c.d"}, &none), Error);
  EXPECT_EQ(e.engine.maskCount(), 0u);
  e.Commit();
  // With no mask committed there is no host trie at all, and matching has to cope with the null.
  EXPECT_EQ(e.engine.hostTrie(), nullptr);
  EXPECT_TRUE(e.Match("a.b", "").empty());
}

TEST(MaskJoint, MaskLongerThanThe28BitFieldIsBadData) {
  const uint8_t escaped[] = {'a', '*', '*', '?', '\\', '*', '\\'};
  // The seven bytes shrink to five symbols: 'a', then '**?' as one '?' and one '*', then the
  // escaped '*' as a literal, and the final backslash, which has nothing to escape and stands for
  // itself.
  EXPECT_EQ(joint::CountMaskSymbols(escaped, escaped + sizeof escaped), 5u);  // a ? * * \ .

  Engine e;
  e.Load({"a.b"});
  // Every 'a' is one symbol, so this mask is exactly one past the limit.
  std::string huge(JointURLMasks::kMaxMaskSymbols + 1, 'a');
  huge += '\0';
  Section section;
  section.size = uint32_t(huge.size());
  section.count = 1;
  try {
    // The string is moved away here, which is why the section size is taken from it beforehand.
    e.engine.LoadMasks(section, rzk::test::MakeFile(std::move(huge)), *e.slot);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error.code, ErrorCode::BadData);
  }
  EXPECT_EQ(e.engine.maskCount(), 1u);
}

TEST(MaskJoint, WrongLoadPhaseDataIsNotAttached) {
  // Derives from the same base as the real load-phase data but is not what JointURLMasks creates,
  // so Commit has to refuse it.
  struct Other : URLMasksI::LoadPhaseData {
  } other;
  JointURLMasks engine;
  try {
    engine.Commit(other);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error.code, ErrorCode::NotAttached);
  }
}

TEST(MaskJoint, SplitRewritesThePath) {
  auto render = [](const joint::SymbolVector& s) {
    std::string out;
    // An escaped '*' or '?' would look the same as a wildcard here; none of the cases contains
    // one.
    for (int32_t c : s) out += c == kAnyRunSymbol ? '*' : c == kAnyByteSymbol ? '?' : char(c);
    return out;
  };
  struct Case {
    std::string mask, host, variant, path, shortPath;
  };
  const std::vector<Case> cases = {
      {"a.b", "a.b", "", "*", "*"},
      {"a.b/", "a.b", "", "*", "*"},
      {"a.b//", "a.b", "", "*", "*"},
      {"a.b/x//", "a.b", "", "x//*", "x/"},
      {"a.b/x", "a.b", "", "x/*", "x"},
      {"a.b/xy", "a.b", "", "xy/*", "xy"},
      {"a.b/xy/", "a.b", "", "xy/*", "xy"},
      {"a.b/x*/", "a.b", "", "x*/", "x*/"},
      {"a.b/x*", "a.b", "", "x*", "x*"},
      {"a.b//*", "a.b", "", "/*", ""},
      {"a.b/x*/*", "a.b", "", "x*", "x*"},
      {"a.b/x/*", "a.b", "", "x/*", "x"},
      {"*.a.b/c", "*.a.b", "a.b", "c/*", "c"},
      {".ab", "ab", "", "*", "*"},
      {".a", ".a", "", "*", "*"},
      {"a\\/b", "a", "", "b/*", "b"},
      {"*?x", "?*x", "", "*", "*"},
  };
  for (const Case& c : cases) {
    joint::SymbolVector symbols;
    const auto* p = reinterpret_cast<const uint8_t*>(c.mask.data());
    joint::MaskToSymbols(p, p + c.mask.size(), &symbols);
    joint::MaskParts parts;
    joint::SplitMask(symbols, &parts);
    EXPECT_EQ(render(parts.host), c.host) << c.mask;
    // The variant is read only when its flag is set; an empty expected variant means the mask has
    // none.
    EXPECT_EQ(parts.hasHostVariant ? render(parts.hostVariant) : "", c.variant) << c.mask;
    EXPECT_EQ(render(parts.path), c.path) << c.mask;
    EXPECT_EQ(render(parts.shortPath), c.shortPath) << c.mask;
  }
}

}  // namespace
}  // namespace um::db::mask
