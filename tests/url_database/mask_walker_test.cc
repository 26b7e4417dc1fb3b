// The 32-state trie walker: matching table, state pool, path counts, and a
// property test against a naive glob matcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/mask/legacy_trie_layout.h"
#include "url_database/mask/joint/joint_trie.h"
#include "url_database/mask/joint/mask_parts.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_layout.h"
#include "url_database/mask/packed_trie_walker.h"

namespace um::db::mask {
namespace {

using Ids = std::vector<uint32_t>;
using rzk::test::LegacyLayout;

joint::SymbolVector Symbols(const std::string& mask) {
  joint::SymbolVector symbols;
  const auto* p = reinterpret_cast<const uint8_t*>(mask.data());
  joint::MaskToSymbols(p, p + mask.size(), &symbols);
  return symbols;
}

// Masks packed into a joint trie; mask i gets the id of its sequence.
struct JointFixture {
  explicit JointFixture(const std::vector<std::string>& masks) {
    for (const std::string& m : masks) {
      const joint::SymbolVector s = Symbols(m);
      ids.push_back(s.empty() ? ~0u : trie.Insert(s.data(), s.size()));
    }
    if (!trie.empty()) packed = std::make_unique<PackedTrie>(trie.Pack());
  }
  joint::JointTrie trie;
  std::unique_ptr<PackedTrie> packed;
  Ids ids;
};

// One run; every list keeps the pool whole after each step.
Ids WalkIds(PackedTrieWalker& walker, const PackedTrie& trie, const std::string& text) {
  walker.Release();
  walker.Reset(&trie);
  for (unsigned char c : text) {
    walker.Step(c);
    EXPECT_EQ(walker.count(PackedTrieWalker::kFree) + walker.count(PackedTrieWalker::kLabelled) +
                  walker.count(PackedTrieWalker::kStar),
              PackedTrieWalker::kPoolSize);
    EXPECT_EQ(walker.count(PackedTrieWalker::kNew), 0);
  }
  Ids ids;
  walker.AppendAcceptingIds(&ids);
  walker.Release();
  std::sort(ids.begin(), ids.end());
  return ids;
}

Ids RunJoint(const std::vector<std::string>& masks, const std::string& text) {
  JointFixture f(masks);
  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  return f.packed ? WalkIds(walker, *f.packed, text) : Ids();
}

struct WalkCase {
  std::vector<std::string> masks;
  std::string text;
  Ids expected;
};

TEST(MaskWalker, MatchesTheTable) {
  const std::vector<WalkCase> cases = {
      {{"ab*"}, "ab", {0}},  // `*` matches the empty run
      {{"ab*"}, "abc/d", {0}},
      {{"ab*"}, "a", {}},
      {{"ab*"}, "xab", {}},
      {{"a?c"}, "abc", {0}},
      {{"a?c"}, "ac", {}},
      {{"a?c"}, "abbc", {}},
      {{"*a*"}, "aa", {0, 0}},  // two paths meet in one star state
      {{"*a*"}, "a", {0}},
      {{"*a*"}, "b", {}},
      {{"abcd"}, "abc", {}},  // ends inside the chain b c d
      {{"abcd"}, "abcd", {0}},
      {{"abcd", "ab"}, "ab", {1}},
      {{"abcd", "ab"}, "abc", {}},
      {{"\xE9"
        "fr"},
       "\xE9"
       "fr",
       {0}},
      {{"\xE9"
        "fr"},
       "\xE9"
       "f",
       {}},
      {{"A", "\xE9"}, "A", {0}},
      {{"A", "\xE9"}, "\xE9", {1}},
      {{"a\\*b"}, "a*b", {0}},  // escaped `*` is a literal
      {{"a\\*b"}, "axb", {}},
      {{"*?"}, "x", {0}},  // stored as `?*`
      {{"*?"}, "", {}},
      {{"x", "x"}, "x", {0}},  // one sequence: reported once, under the first id
      {{"*.b.c", "b.c", "*"}, "a.b.c", {0, 2}},
  };
  for (const WalkCase& c : cases) {
    JointFixture f(c.masks);
    PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
    Ids got = WalkIds(walker, *f.packed, c.text);
    Ids want;
    for (uint32_t i : c.expected) want.push_back(f.ids[i]);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.masks[0] << " over " << c.text;
  }
}

TEST(MaskWalker, LabelOrderMustMatchTheTrie) {
  // A joint trie stores E9 41: an unsigned search finds neither label.
  JointFixture f({"A", "\xE9"});
  PackedTrieWalker unsignedWalker(PackedTrieWalker::LabelOrder::kUnsigned);
  EXPECT_EQ(WalkIds(unsignedWalker, *f.packed, "A"), Ids());
  EXPECT_EQ(WalkIds(unsignedWalker, *f.packed, "\xE9"), Ids());

  // A legacy trie stores 41 E9: the unsigned walker finds both.
  PackedTrie legacy(12 + 2 * 8);
  using Edge = PackedTrie::EdgeRun;
  uint64_t at = PackedTrie::AppendNode(legacy, 0, {2, false, false, false}, 0, Edge{},
                                       PackedTrie::kNoParent, 0);
  const PackedTrie::NodeDescriptor leaf{0, true, false, false};
  at = PackedTrie::AppendNode(legacy, at, leaf, 7, Edge{Edge::kByte, 0x41, nullptr, 0}, 0, 0);
  PackedTrie::AppendNode(legacy, at, leaf, 9, Edge{Edge::kByte, 0xE9, nullptr, 0}, 0, 1);
  EXPECT_EQ(WalkIds(unsignedWalker, legacy, "A"), Ids{7});
  EXPECT_EQ(WalkIds(unsignedWalker, legacy, "\xE9"), Ids{9});
}

TEST(MaskWalker, ResetWithoutTrieDoesNothing) {
  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  walker.Reset(nullptr);
  walker.Step('a');
  Ids ids;
  walker.AppendAcceptingIds(&ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(walker.count(PackedTrieWalker::kFree), PackedTrieWalker::kPoolSize);
}

TEST(MaskWalker, StatesBeyondThePoolAreSilentlyLost) {
  // '*' then 40 literals: every byte starts one more chain walker. Starts
  // after the 31st find no free state until the first walkers finish.
  const std::string mask = std::string(1, '*').append(40, 'a');
  EXPECT_EQ(RunJoint({mask}, std::string(70, 'a')), Ids{0});  // path started at byte 31
  EXPECT_EQ(RunJoint({mask}, std::string(74, 'a')), Ids());   // would start at 35: lost
  EXPECT_EQ(RunJoint({mask}, std::string(82, 'a')), Ids{0});  // starts again after 41
}

TEST(MaskWalker, PathCountsAreExactWhenSmallAndCappedWhenLarge) {
  const std::string mask = "*a*a*a*a*";
  EXPECT_EQ(RunJoint({mask}, "aaaa"), Ids(1, 0));
  EXPECT_EQ(RunJoint({mask}, "aaaaa"), Ids(5, 0));      // C(5,4)
  EXPECT_EQ(RunJoint({mask}, "aaaaaaaa"), Ids(70, 0));  // C(8,4)
  // C(200,4) is about 6.5e7 paths: one id, reported 256 times.
  EXPECT_EQ(RunJoint({mask}, std::string(200, 'a')), Ids(256, 0));

  // C(400,6) passes 2^32: the count saturates instead of wrapping.
  JointFixture f({"*a*a*a*a*a*a*"});
  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  walker.Reset(f.packed.get());
  for (int i = 0; i < 400; ++i) walker.Step('a');
  uint32_t paths = 0;
  walker.ForEachAccepting([&](uint32_t, uint32_t count) { paths = count; });
  EXPECT_EQ(paths, std::numeric_limits<uint32_t>::max());
  Ids ids;
  walker.AppendAcceptingIds(&ids);
  EXPECT_EQ(ids.size(), PackedTrieWalker::kMaxReportsPerId);
}

// ---- Property test against a naive matcher ----

// `*` any run, `?` one byte, backslash makes the next byte literal (a lone
// final backslash is itself).
bool GlobMatch(const std::string& m, size_t i, const std::string& t, size_t j) {
  if (i == m.size()) return j == t.size();
  if (m[i] == '*') {
    for (size_t k = j; k <= t.size(); ++k) {
      if (GlobMatch(m, i + 1, t, k)) return true;
    }
    return false;
  }
  if (j == t.size()) return false;
  if (m[i] == '?') return GlobMatch(m, i + 1, t, j + 1);
  if (m[i] == '\\') {
    const char literal = i + 1 < m.size() ? m[i + 1] : '\\';
    return t[j] == literal && GlobMatch(m, i + (i + 1 < m.size() ? 2 : 1), t, j + 1);
  }
  return t[j] == m[i] && GlobMatch(m, i + 1, t, j + 1);
}

// The number of ways a symbol sequence spells out a text.
uint64_t Alignments(const joint::SymbolVector& s, const std::string& t) {
  std::vector<std::vector<uint64_t>> ways(s.size() + 1, std::vector<uint64_t>(t.size() + 1, 0));
  ways[s.size()][t.size()] = 1;
  for (size_t i = s.size(); i-- > 0;) {
    for (size_t j = t.size() + 1; j-- > 0;) {
      if (s[i] == kAnyRunSymbol) {
        for (size_t k = j; k <= t.size(); ++k) ways[i][j] += ways[i + 1][k];
      } else if (j < t.size() && (s[i] == kAnyByteSymbol || s[i] == LiteralSymbol(t[j]))) {
        ways[i][j] = ways[i + 1][j + 1];
      }
    }
  }
  return ways[0][0];
}

TEST(MaskWalker, AgreesWithANaiveGlobMatcher) {
  std::mt19937 random(20261226);
  const std::string alphabet = "ab./*?\\\xE9";
  auto randomText = [&](size_t maxLength, bool wildcards) {
    std::string s(random() % (maxLength + 1), 'a');
    for (char& c : s) {
      c = alphabet[random() % alphabet.size()];
      if (!wildcards && (c == '*' || c == '?' || c == '\\')) c = 'a';
    }
    return s;
  };
  PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kSigned);
  PackedTrieWalker legacyWalker(PackedTrieWalker::LabelOrder::kUnsigned);
  int compared = 0;
  int exhausted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> masks(1 + random() % 4);
    for (std::string& m : masks) m = randomText(6, true);
    JointFixture f(masks);
    if (!f.packed) continue;
    const PackedTrie legacy = LegacyLayout(f.trie.root());
    for (int k = 0; k < 8; ++k) {
      const std::string text = randomText(10, random() % 4 == 0);
      Ids got = WalkIds(walker, *f.packed, text);
      walker.Reset(f.packed.get());
      for (unsigned char c : text) walker.Step(c);
      const bool lost = walker.poolExhausted();
      walker.Release();
      if (lost) {
        ++exhausted;
        continue;
      }
      ++compared;
      Ids want;
      for (size_t i = 0; i < masks.size(); ++i) {
        if (f.ids[i] == ~0u) continue;
        const bool first =
            std::find(f.ids.begin(), f.ids.begin() + i, f.ids[i]) == f.ids.begin() + i;
        const bool matches = GlobMatch(masks[i], 0, text, 0);
        EXPECT_EQ(matches, std::count(got.begin(), got.end(), f.ids[i]) > 0)
            << "mask '" << masks[i] << "' text '" << text << "'";
        if (!first) continue;
        const uint64_t ways = Alignments(Symbols(masks[i]), text);
        want.insert(want.end(), std::min<uint64_t>(ways, PackedTrieWalker::kMaxReportsPerId),
                    f.ids[i]);
      }
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got, want) << "masks '" << masks[0] << "'... text '" << text << "'";
      // The same sequences in legacy layout answer the same under the
      // unsigned walker.
      EXPECT_EQ(WalkIds(legacyWalker, legacy, text), want) << masks[0] << " / " << text;
    }
  }
  // The pool is large enough for nearly every short case.
  EXPECT_GT(compared, 20 * exhausted);
}

// Every list of the walker, in order, with each state's fields.
std::string Snapshot(const PackedTrieWalker& walker) {
  std::string out = walker.poolExhausted() ? "exhausted" : "";
  for (PackedTrieWalker::ListId list : {PackedTrieWalker::kFree, PackedTrieWalker::kLabelled,
                                        PackedTrieWalker::kStar, PackedTrieWalker::kNew}) {
    out += "|";
    for (int s = walker.front(list); s >= 0; s = walker.next(s)) {
      const PackedTrieWalker::State& st = walker.state(s);
      out += std::to_string(s) + ":" + std::to_string(st.record) + "," +
             std::to_string(st.labelIndex) + "," + std::to_string(st.pathCount) + " ";
    }
  }
  return out;
}

// A new walker has every state on the free list, in pool order and linked
// both ways, and the other lists empty.
TEST(MaskWalker, NewWalkerHoldsThePoolInOrder) {
  const PackedTrieWalker walker(PackedTrieWalker::LabelOrder::kUnsigned);
  int expected = 0;
  int previous = -1;
  for (int s = walker.front(PackedTrieWalker::kFree); s >= 0; s = walker.next(s)) {
    EXPECT_EQ(s, expected++);
    EXPECT_EQ(walker.state(s).prev, previous);
    previous = s;
  }
  EXPECT_EQ(expected, PackedTrieWalker::kPoolSize);
  EXPECT_EQ(walker.count(PackedTrieWalker::kFree), PackedTrieWalker::kPoolSize);
  for (PackedTrieWalker::ListId list :
       {PackedTrieWalker::kLabelled, PackedTrieWalker::kStar, PackedTrieWalker::kNew}) {
    EXPECT_EQ(walker.front(list), -1);
    EXPECT_EQ(walker.count(list), 0);
  }
}

// StepBytes over a text and over its pieces leaves the walker exactly as
// Step with every byte does: same states on the same lists in the same
// order, the same pool exhaustion. Masks with leading, inner and trailing
// `*`, with `?` (no skipping while a `?` child waits), long literal chains,
// and texts long enough to exhaust the pool.
TEST(MaskWalker, StepBytesEqualsStepPerByte) {
  std::mt19937 random(1612);
  const std::string alphabet = "ab.c/*?";
  auto randomText = [&](size_t maxLength, bool wildcards) {
    std::string s(random() % (maxLength + 1), 'a');
    for (char& c : s) {
      c = alphabet[random() % alphabet.size()];
      if (!wildcards && (c == '*' || c == '?')) c = 'c';
    }
    return s;
  };
  const std::vector<std::vector<std::string>> fixed = {{"*.ab.c/*"},
                                                       {"*.a*", "ab*"},
                                                       {std::string(1, '*').append(40, 'a')},
                                                       {"*a*a*a*"},
                                                       {"a?b", "*c"},
                                                       {"*b/?*"},
                                                       {"*ab.cab.cab.c", "*.c/"},
                                                       {"ab", "a*b*c*"}};
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::string> masks;
    if (round < static_cast<int>(fixed.size())) {
      masks = fixed[round];
    } else {
      masks.resize(1 + random() % 4);
      for (std::string& m : masks) {
        m = randomText(8, true);
        if (random() % 2) m.insert(m.begin(), '*');
      }
    }
    JointFixture f(masks);
    if (!f.packed) continue;
    const PackedTrie legacy = LegacyLayout(f.trie.root());
    for (int k = 0; k < 6; ++k) {
      const std::string text = k == 0 ? std::string(80, 'a') : randomText(k == 1 ? 120 : 24, false);
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      const size_t cut = text.empty() ? 0 : random() % (text.size() + 1);
      for (const PackedTrie* trie : {static_cast<const PackedTrie*>(f.packed.get()), &legacy}) {
        const auto order = trie == &legacy ? PackedTrieWalker::LabelOrder::kUnsigned
                                           : PackedTrieWalker::LabelOrder::kSigned;
        PackedTrieWalker perByte(order);
        PackedTrieWalker bulk(order);
        perByte.Reset(trie);
        bulk.Reset(trie);
        for (size_t i = 0; i < cut; ++i) perByte.Step(bytes[i]);
        bulk.StepBytes(bytes, bytes + cut);
        ASSERT_EQ(Snapshot(perByte), Snapshot(bulk)) << masks[0] << " / " << text << " @" << cut;
        for (size_t i = cut; i < text.size(); ++i) perByte.Step(bytes[i]);
        bulk.StepBytes(bytes + cut, bytes + text.size());
        ASSERT_EQ(Snapshot(perByte), Snapshot(bulk)) << masks[0] << " / " << text;
        Ids a, b;
        perByte.AppendAcceptingIds(&a);
        bulk.AppendAcceptingIds(&b);
        EXPECT_EQ(a, b);
        // A second run on the same walker starts from a fresh skip set.
        perByte.Release();
        bulk.Release();
        perByte.Reset(trie);
        bulk.Reset(trie);
        for (size_t i = 0; i < text.size(); ++i) perByte.Step(bytes[text.size() - 1 - i]);
        const std::string reversed(text.rbegin(), text.rend());
        const auto* back = reinterpret_cast<const uint8_t*>(reversed.data());
        bulk.StepBytes(back, back + reversed.size());
        ASSERT_EQ(Snapshot(perByte), Snapshot(bulk)) << masks[0] << " / " << reversed;
      }
    }
  }
}

// The fast paths of StepBytes against Step per byte, every text cut at every
// position: star states waiting for no byte, one, up to four (searched by
// vector compares) and more (the bitmap); a waited byte at each place of
// the last 16 bytes, in ranges shorter and longer than 16; a lone labelled
// state walking a long chain that holds waited bytes, ends with the range
// or is left by a wrong byte; several labelled states; `?` children.
TEST(MaskWalker, StepBytesFastPathsEqualStepPerByte) {
  struct Case {
    std::vector<std::string> masks;
    std::vector<std::string> texts;
  };
  const std::string longHost = "www.cdn.mk12345.example.net";
  const std::vector<Case> cases = {
      {{"ab*"}, {"abxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ab", "abc"}},  // no byte waited for
      {{"*.mk1.example.net/*", "mk1.example.net/*"},
       {std::string(longHost).append("/dir/page.html?id=7"), "cdn.mk1.example.net/a",
        "mk1.example.net", "cdn.mk1.exampl", "cdn.mk1.exbmple.net/x.y", "aaaaaaaaaaaaaaa.",
        "aaaaaaaaaaaaaaaa.", "aaaaaaaaaaaaaaaaa.", ".aaaaaaaaaaaaaaaa",
        "a.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}},
      {{"*abcdefghijklmnopqrstuvwxyz"},  // the chain holds no waited byte but its first
       {"xxabcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxy", "abcdefghijkLmnop",
        "aabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"}},
      {{"*a.b.c.d.e.f.g", "*.x"}, {"a.b.c.d.e.f.g", "za.b.c.d.e.f.x", "a.b.c.d.e.f.g.x"}},
      {{"*ab", "*cd", "*ef", "*gh"},  // four waited bytes
       {"zzzzzzzzzzzzzzzzzzzzgzzzzzzzzzzzzh", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzcd",
        "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzab"}},
      {{"*ab", "*cd", "*ef", "*gh", "*ij"},  // five: the bitmap
       {"zzzzzzzzzzzzzzzzzzzzizzzzzzzzzzzzj", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzef"}},
      {{"*\xE9t\xE9", "*\xFF"},  // bytes above 0x7F
       {"zzzzzzzzzzzzzzzzzzzz\xE9t\xE9zz", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\xFF"}},
      {{"*ab*cd*", "*abab"}, {"zzabzzzzzzzzzzzzzcdzzzzzzzzzzz", "abababababababababab"}},
      {{"*a?c*", "*b"},
       {"zzzzzzzzzzzzzzzzzzzzzaxczzzzzzzbzzzz", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzza"}},
      {{std::string(1, '*').append(40, 'a'), "*ab"},
       {std::string(90, 'a').append("b"), std::string(35, 'a')}},
  };
  for (const Case& c : cases) {
    JointFixture f(c.masks);
    ASSERT_TRUE(f.packed) << c.masks[0];
    const PackedTrie legacy = LegacyLayout(f.trie.root());
    for (const std::string& text : c.texts) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      for (const PackedTrie* trie : {static_cast<const PackedTrie*>(f.packed.get()), &legacy}) {
        const auto order = trie == &legacy ? PackedTrieWalker::LabelOrder::kUnsigned
                                           : PackedTrieWalker::LabelOrder::kSigned;
        PackedTrieWalker perByte(order);
        perByte.Reset(trie);
        std::vector<std::string> steps;
        for (size_t i = 0; i < text.size(); ++i) {
          steps.push_back(Snapshot(perByte));
          perByte.Step(bytes[i]);
        }
        steps.push_back(Snapshot(perByte));
        for (size_t cut = 0; cut <= text.size(); ++cut) {
          PackedTrieWalker bulk(order);
          bulk.Reset(trie);
          bulk.StepBytes(bytes, bytes + cut);
          ASSERT_EQ(Snapshot(bulk), steps[cut]) << c.masks[0] << " / " << text << " @" << cut;
          bulk.StepBytes(bytes + cut, bytes + text.size());
          ASSERT_EQ(Snapshot(bulk), steps.back()) << c.masks[0] << " / " << text << " @" << cut;
        }
      }
    }
  }
}

}  // namespace
}  // namespace um::db::mask
