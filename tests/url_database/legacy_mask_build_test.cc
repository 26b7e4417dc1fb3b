// Committing legacy masks: the trie records built from sorted patterns, the
// de-duplication of equal patterns, deep patterns, the append writer over
// unfilled memory, and the packed set indexes.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/url_database/legacy_mask_fixture.h"
#include "url_database/errors.h"
#include "url_database/mask/packed_trie_layout.h"

namespace rzk::test {
namespace {

using um::db::mask::node_layout;
using um::db::mask::PackedTrie;

const uint8_t* Record(const Engine& e, uint64_t at) { return e.engine.trie()->data() + at; }

int32_t OffsetAt(const uint8_t* record, uint32_t slot) {
  return node_layout::ReadI32(record + slot);
}

// Follows the labelled child `byte` of the branching record at `at`.
uint64_t Child(const Engine& e, uint64_t at, uint8_t byte) {
  const uint8_t* record = Record(e, at);
  const uint32_t t = node_layout::TagCount(record);
  for (uint32_t i = 0; i < t; ++i) {
    if (node_layout::Labels(record)[i] == byte) {
      return at + OffsetAt(record, node_layout::OffsetsStart(record) + 4 * i);
    }
  }
  ADD_FAILURE() << "no label " << byte;
  return at;
}

TEST(LegacyMaskBuild, WildcardChildrenComeFirstStarBeforeAnyByte) {
  Engine e;
  e.Load({"a*", "a?/x", "ab/x"});  // patterns a*; a?/x/*, a?/x; ab/x/*, ab/x
  e.Commit();
  ASSERT_NE(e.engine.trie(), nullptr);
  const uint8_t* root = Record(e, 0);
  EXPECT_EQ(root[0], 0);
  ASSERT_EQ(node_layout::TagCount(root), 1u);
  EXPECT_EQ(node_layout::Labels(root)[0], 'a');
  const uint64_t a = Child(e, 0, 'a');
  const uint8_t* node = Record(e, a);
  EXPECT_EQ(node[0], node_layout::kStarChild | node_layout::kAnyByteChild);
  ASSERT_EQ(node_layout::TagCount(node), 1u);
  EXPECT_EQ(node_layout::Labels(node)[0], 'b');
  const int32_t star = OffsetAt(node, node_layout::StarSlot(node));
  const int32_t any = OffsetAt(node, node_layout::AnyByteSlot(node));
  const int32_t b = OffsetAt(node, node_layout::OffsetsStart(node));
  // Children are written in child order: `*`, then `?`, then b.
  EXPECT_GT(star, 0);
  EXPECT_LT(star, any);
  EXPECT_LT(any, b);
  // The `*` child is the accepting leaf of a*.
  EXPECT_EQ(Record(e, a + star)[0], node_layout::kAccepting);
  EXPECT_EQ(node_layout::ReadU32(Record(e, a + star) + 4), 0u);
}

TEST(LegacyMaskBuild, PrefixPatternMakesAnAcceptingInnerNode) {
  Engine e;
  e.Load({"b.*", "*.abc.x/*"});  // unrelated mask first, so ids differ
  e.data().records.clear();
  const um::db::mask::Symbol ab[] = {'a', 'b'}, abc[] = {'a', 'b', 'c'};
  e.data().AddPattern(ab, ab, ab + 2, ab + 2, 5);
  e.data().AddPattern(abc, abc, abc + 3, abc + 3, 6);
  e.Commit();
  // Root: label a -> chain [b] -> branching record accepting (id 5), label c.
  const uint64_t a = Child(e, 0, 'a');
  const uint8_t* chain = Record(e, a);
  ASSERT_TRUE(node_layout::IsChain(chain));
  ASSERT_EQ(node_layout::TagCount(chain), 1u);
  EXPECT_EQ(node_layout::Labels(chain)[0], 'b');
  const uint64_t abNode = a + node_layout::ChainSize(1);
  const uint8_t* node = Record(e, abNode);
  EXPECT_EQ(node[0], node_layout::kAccepting);
  EXPECT_EQ(node_layout::ReadU32(node + node_layout::IdOffset(node)), 5u);
  ASSERT_EQ(node_layout::TagCount(node), 1u);
  EXPECT_EQ(node_layout::Labels(node)[0], 'c');
  const uint8_t* leaf = Record(e, Child(e, abNode, 'c'));
  EXPECT_EQ(leaf[0], node_layout::kAccepting);
  EXPECT_EQ(node_layout::ReadU32(leaf + 4), 6u);
}

TEST(LegacyMaskBuild, LongPatternIsCutIntoChainsOf254Labels) {
  Engine e;
  std::string literals;
  for (int i = 0; i < 300; ++i) literals += static_cast<char>('a' + i % 26);
  e.Load({"x"});
  e.data().records.clear();
  std::vector<um::db::mask::Symbol> s(literals.begin(), literals.end());
  e.data().AddPattern(s.data(), s.data(), s.data() + s.size(), s.data() + s.size(), 0);
  e.Commit();
  const uint64_t first = Child(e, 0, 'a');
  const uint8_t* chain = Record(e, first);
  ASSERT_TRUE(node_layout::IsChain(chain));
  EXPECT_EQ(node_layout::TagCount(chain), 254u);
  const uint64_t branch = first + node_layout::ChainSize(254);
  const uint8_t* node = Record(e, branch);
  EXPECT_FALSE(node_layout::IsChain(node));
  EXPECT_EQ(node[0], 0);
  ASSERT_EQ(node_layout::TagCount(node), 1u);
  EXPECT_EQ(node_layout::Labels(node)[0], static_cast<uint8_t>(literals[255]));
  const uint64_t second = Child(e, branch, static_cast<uint8_t>(literals[255]));
  const uint8_t* chain2 = Record(e, second);
  ASSERT_TRUE(node_layout::IsChain(chain2));
  EXPECT_EQ(node_layout::TagCount(chain2), 44u);
  const uint64_t leaf = second + node_layout::ChainSize(44);
  EXPECT_EQ(Record(e, leaf)[0], node_layout::kAccepting);
  EXPECT_EQ(leaf + 8, e.engine.trie()->size());
}

TEST(LegacyMaskBuild, NoPatternGivesNoTrie) {
  Engine e;
  e.Load({"", ""});
  e.Commit();
  EXPECT_EQ(e.engine.trie(), nullptr);
  EXPECT_EQ(e.engine.maskCount(), 2u);
}

// Ten thousand nested levels: the build walks them with its own stack.
TEST(LegacyMaskBuild, DeepTrieNeedsNoRecursion) {
  Engine e;
  std::vector<std::string> masks;
  std::string mask = "x";
  for (int i = 0; i < 10000; ++i) {
    mask += '?';
    if (i % 100 == 0) masks.push_back(mask + "y");
  }
  masks.push_back(mask);
  e.Load(masks);
  e.Commit();
  ASSERT_NE(e.engine.trie(), nullptr);
  EXPECT_EQ(e.arena.inUse().front(), nullptr);  // the stack's blocks went back
}

// Nodes with padding after odd label counts, a chain, an id, wildcard
// slots and a slot left for a child never appended.
void AppendSample(PackedTrie& trie) {
  using Edge = PackedTrie::EdgeRun;
  const uint8_t chain[] = {'b', 'c', 'd'};
  uint64_t at =
      PackedTrie::AppendNode(trie, 0, {1, false, true, false}, 0, Edge{}, PackedTrie::kNoParent, 0);
  const uint64_t a = at;
  at = PackedTrie::AppendNode(trie, at, {3, true, false, true}, 7, Edge{Edge::kByte, 'a', chain, 3},
                              0, 1);
  const uint64_t star = at;
  at = PackedTrie::AppendNode(trie, at, {0, true, false, false}, 8,
                              Edge{Edge::kAnyRun, 0, nullptr, 0}, 0, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    at = PackedTrie::AppendNode(trie, at, {0, true, false, false}, 9 + i,
                                Edge{Edge::kByte, uint8_t('x' + i), nullptr, 0},
                                static_cast<int64_t>(a), 1 + i);
  }
  ASSERT_GT(at, star);
  ASSERT_EQ(at, trie.size());
}

TEST(LegacyMaskBuild, AppendWriterWritesEveryByteOfUnfilledMemory) {
  PackedTrie zeroed(12 + 8 + 28 + 8 + 8 + 8);
  AppendSample(zeroed);
  PackedTrie unfilled = PackedTrie::Unfilled(zeroed.size());
  std::memset(unfilled.data(), 0xA5, unfilled.size());
  AppendSample(unfilled);
  ASSERT_EQ(unfilled.size(), zeroed.size());
  EXPECT_EQ(std::vector<uint8_t>(unfilled.data(), unfilled.data() + unfilled.size()),
            std::vector<uint8_t>(zeroed.data(), zeroed.data() + zeroed.size()));
}

TEST(LegacyMaskBuild, ResizedTrieKeepsItsBytes) {
  PackedTrie trie = PackedTrie::Unfilled(6);
  EXPECT_EQ(trie.size(), 8u);
  for (uint8_t i = 0; i < 8; ++i) trie.data()[i] = i;
  const std::vector<uint8_t> before(trie.data(), trie.data() + 8);
  struct Case {
    uint64_t size;
    uint64_t expected;
  };
  for (const Case c : {Case{1 << 20, 1 << 20}, Case{9, 12}, Case{8, 8}}) {
    trie.Resize(c.size);
    EXPECT_EQ(trie.size(), c.expected);
    EXPECT_EQ(std::vector<uint8_t>(trie.data(), trie.data() + 8), before) << c.size;
  }
  EXPECT_THROW(trie.Resize(PackedTrie::kMaxSize + 1), std::out_of_range);
  EXPECT_THROW(trie.Resize(uint64_t{1} << 32), std::out_of_range);
  EXPECT_EQ(trie.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(trie.data(), trie.data() + 8), before);
  trie.Resize(0);
  EXPECT_EQ(trie.size(), 0u);
  EXPECT_NE(trie.data(), nullptr);
  EXPECT_THROW(PackedTrie::Unfilled(PackedTrie::kMaxSize + 1), std::out_of_range);
}

TEST(LegacyMaskBuild, AdoptedBlockBecomesTheTrie) {
  struct Case {
    uint64_t size;
    uint64_t expected;
  };
  for (const Case c : {Case{64, 64}, Case{66, 64}, Case{3, 0}, Case{0, 0}}) {
    void* block = std::malloc(c.size > 0 ? c.size : 1);
    ASSERT_NE(block, nullptr);
    PackedTrie trie = PackedTrie::Adopt(block, c.size);
    EXPECT_EQ(trie.size(), c.expected) << c.size;
    EXPECT_NE(trie.data(), nullptr) << c.size;
    if (c.expected > 0) {
      EXPECT_EQ(trie.data(), block) << c.size;
    }
    trie.Resize(c.expected + 40);  // realloc over the adopted block
    EXPECT_EQ(trie.size(), c.expected + 40) << c.size;
  }
  EXPECT_EQ(PackedTrie::Adopt(nullptr, 64).size(), 0u);
}

// The trie is written over the records' block: the records are used up,
// and the trie's bytes do not depend on the block's size or on the window
// the section was read through.
TEST(LegacyMaskBuild, TrieOverTheRecordsBlockIsTheSameWhateverItsRoom) {
  std::vector<std::string> masks;
  for (int i = 0; i < 300; ++i) {
    masks.push_back((i % 4 == 0 ? "*." : "") + std::string(1, static_cast<char>('a' + i % 26)) +
                    std::to_string(i * 7919 % 1000) + ".com" + (i % 3 == 0 ? "/p?th" : ""));
  }
  const std::string bytes = SectionBytes(masks);
  const um::db::Section section{0, static_cast<uint32_t>(bytes.size()),
                                static_cast<uint32_t>(masks.size())};
  std::vector<uint8_t> expected;
  struct Case {
    uint64_t window;
    uint64_t extraRoom;  // records reserved before the load
  };
  for (const Case c : {Case{1 << 20, 0}, Case{5, 0}, Case{64, 100000}, Case{1 << 20, 3}}) {
    Engine e;
    e.data().records.reserve(c.extraRoom);
    e.engine.LoadSectionThrough(section, *rzk::test::MakeFile(bytes), e.data(), nullptr, c.window);
    e.Commit();
    EXPECT_TRUE(e.data().records.empty()) << c.window;
    EXPECT_EQ(e.data().records.capacity(), 0u) << c.window;
    ASSERT_NE(e.engine.trie(), nullptr);
    const std::vector<uint8_t> trie(e.engine.trie()->data(),
                                    e.engine.trie()->data() + e.engine.trie()->size());
    if (expected.empty()) expected = trie;
    EXPECT_EQ(trie, expected) << c.window << " " << c.extraRoom;
  }

  // Patterns of many `?` nodes take far more trie bytes than records: the
  // trie outgrows the block it was given, or fits a large one.
  std::vector<uint8_t> grownTrie;
  for (const uint64_t room : {uint64_t{0}, uint64_t{1} << 16}) {
    Engine e;
    e.data().records.clear();
    e.data().records.reserve(room);
    for (uint32_t p = 0; p < 200; ++p) {
      std::vector<um::db::mask::Symbol> s;
      for (uint32_t i = 0; i < 30; ++i) {
        s.push_back((i + p) % 3 == 0 ? um::db::mask::kAnyByte : 'a' + (p * 31 + i) % 26);
      }
      e.data().AddPattern(s.data(), s.data(), s.data() + s.size(), s.data() + s.size(), p);
    }
    const uint64_t recordBytes = e.data().records.capacity() * sizeof(um::db::mask::PatternRecord);
    e.Commit();
    ASSERT_NE(e.engine.trie(), nullptr);
    if (room == 0) {
      EXPECT_GT(e.engine.trie()->size(), recordBytes);
    } else {
      EXPECT_LT(e.engine.trie()->size(), recordBytes);
    }
    const std::vector<uint8_t> trie(e.engine.trie()->data(),
                                    e.engine.trie()->data() + e.engine.trie()->size());
    if (grownTrie.empty()) grownTrie = trie;
    EXPECT_EQ(trie, grownTrie) << room;
  }
}

// A build that fails once its records are used up (here: a node of 256
// labelled children, which no record can count) leaves no trie and no
// records, and a later commit of the same data fails as well instead of
// committing an engine without its masks.
TEST(LegacyMaskBuild, FailedBuildLeavesTheDataUncommittable) {
  Engine e;
  e.Load({"x"});
  e.data().records.clear();
  for (uint32_t b = 0; b < 256; ++b) {
    const um::db::mask::Symbol s[] = {b, 'z'};
    e.data().AddPattern(s, s, s + 2, s + 2, b);
  }
  try {
    e.Commit();
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "node_layout::set_tag_cnt()");
  }
  EXPECT_EQ(e.engine.trie(), nullptr);
  EXPECT_TRUE(e.data().records.empty());
  EXPECT_TRUE(e.data().records.lost());
  try {
    e.Commit();
    ADD_FAILURE() << "no error";
  } catch (const um::db::Error& error) {
    EXPECT_EQ(error.code, um::db::ErrorCode::BadData);
  }
  EXPECT_EQ(e.engine.trie(), nullptr);
}

TEST(LegacyMaskBuild, SetIndexWidthFollowsTheLargestIndex) {
  {
    Engine e;
    Links links({0, 0, 0});
    e.Load({"a.b", "c.d", "e.f"}, &links);
    e.Commit();
    EXPECT_EQ(e.engine.setIndexes().width(), 0u);
    EXPECT_EQ(e.engine.setIndexes().count(), 3u);
    EXPECT_EQ(e.engine.setIndexes().Get(2), 0u);
  }
  {
    Engine e;
    Links links({3, 0, 5, 1});
    e.Load({"a.b", "c.d", "e.f", "g.h"}, &links);
    e.Commit();
    const auto& indexes = e.engine.setIndexes();
    EXPECT_EQ(indexes.width(), 3u);
    ASSERT_EQ(indexes.words().size(), 1u);
    EXPECT_EQ(indexes.words()[0], 0x343u);
    EXPECT_EQ(indexes.Get(2), 5u);
  }
  {
    Engine e;  // a white engine
    e.Load({"a.b"});
    e.Commit();
    EXPECT_EQ(e.engine.setIndexes().count(), 0u);
  }
}

}  // namespace
}  // namespace rzk::test
