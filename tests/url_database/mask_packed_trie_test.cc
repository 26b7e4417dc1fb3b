// Byte layout of packed mask tries from both writers.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "url_database/mask/joint/joint_trie.h"
#include "url_database/mask/joint/mask_parts.h"
#include "url_database/mask/packed_trie.h"
#include "url_database/mask/packed_trie_layout.h"

namespace um::db::mask {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes TrieBytes(const PackedTrie& trie) { return Bytes(trie.data(), trie.data() + trie.size()); }

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A joint trie of the given mask texts (ids in insertion order).
PackedTrie JointOf(std::initializer_list<std::string> masks, std::vector<uint32_t>* ids = nullptr) {
  static joint::JointTrie* keep = nullptr;  // the packed copy owns its bytes
  delete keep;
  keep = new joint::JointTrie;
  for (const std::string& m : masks) {
    joint::SymbolVector symbols;
    joint::MaskToSymbols(reinterpret_cast<const uint8_t*>(m.data()),
                         reinterpret_cast<const uint8_t*>(m.data()) + m.size(), &symbols);
    const uint32_t id = keep->Insert(symbols.data(), symbols.size());
    if (ids) ids->push_back(id);
  }
  return keep->Pack();
}

TEST(MaskPackedTrie, BranchingRecordWithThreeLabelsIdAndStarIs28Bytes) {
  // Node after 'x': accepting (id 0), labels a b c, a `*` child.
  PackedTrie trie = JointOf({"x", "xa", "xb", "xc", "x*"});
  const Bytes bytes = TrieBytes(trie);
  // Root: one label 'x', offset 8.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Cat({{0x00, 0x01, 'x', 0x00}, Le32(8)}));
  // The 28-byte record at 8; its children follow breadth-first at 36, 44,
  // 52 (leaves with ids 1..3) and 60 (the `*` leaf, id 4).
  const Bytes expected =
      Cat({{0x05, 0x03, 'a', 'b', 'c', 0, 0, 0}, Le32(0), Le32(28), Le32(36), Le32(44), Le32(52)});
  ASSERT_EQ(expected.size(), 28u);
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 36), expected);
  EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.end()), Cat({{0x04, 0, 0, 0},
                                                         Le32(1),
                                                         {0x04, 0, 0, 0},
                                                         Le32(2),
                                                         {0x04, 0, 0, 0},
                                                         Le32(3),
                                                         {0x04, 0, 0, 0},
                                                         Le32(4)}));
  EXPECT_EQ(node_layout::BranchingSize(3, true, true, false), 28u);
}

TEST(MaskPackedTrie, AppendWriterLaysOutTheSameRecord) {
  // The same node through the legacy writer: `*` child first, then labels.
  PackedTrie trie(8 + 28 + 4 * 8);
  using Edge = PackedTrie::EdgeRun;
  uint64_t cursor = PackedTrie::AppendNode(trie, 0, {1, false, false, false}, 0, Edge{},
                                           PackedTrie::kNoParent, 0);
  const uint64_t x = cursor;
  cursor = PackedTrie::AppendNode(trie, cursor, {3, true, true, false}, 0,
                                  Edge{Edge::kByte, 'x', nullptr, 0}, 0, 0);
  const PackedTrie::NodeDescriptor leaf{0, true, false, false};
  cursor = PackedTrie::AppendNode(trie, cursor, leaf, 4, Edge{Edge::kAnyRun, 0, nullptr, 0}, x, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    cursor = PackedTrie::AppendNode(trie, cursor, leaf, 1 + i,
                                    Edge{Edge::kByte, uint8_t('a' + i), nullptr, 0}, x, 1 + i);
  }
  EXPECT_EQ(cursor, trie.size());
  const Bytes bytes = TrieBytes(trie);
  EXPECT_EQ(
      Bytes(bytes.begin() + 8, bytes.begin() + 36),
      Cat({{0x05, 0x03, 'a', 'b', 'c', 0, 0, 0}, Le32(0), Le32(36), Le32(44), Le32(52), Le32(28)}));
}

TEST(MaskPackedTrie, JointLabelsAreSignedLegacyLabelsUnsigned) {
  const PackedTrie joint = JointOf({"A", "\xE9"});
  EXPECT_EQ(joint.data()[1], 2);
  EXPECT_EQ(joint.data()[2], 0xE9);
  EXPECT_EQ(joint.data()[3], 0x41);

  PackedTrie legacy(12 + 2 * 8);
  using Edge = PackedTrie::EdgeRun;
  uint64_t cursor = PackedTrie::AppendNode(legacy, 0, {2, false, false, false}, 0, Edge{},
                                           PackedTrie::kNoParent, 0);
  const PackedTrie::NodeDescriptor leaf{0, true, false, false};
  cursor =
      PackedTrie::AppendNode(legacy, cursor, leaf, 0, Edge{Edge::kByte, 0x41, nullptr, 0}, 0, 0);
  cursor =
      PackedTrie::AppendNode(legacy, cursor, leaf, 1, Edge{Edge::kByte, 0xE9, nullptr, 0}, 0, 1);
  EXPECT_EQ(legacy.data()[2], 0x41);
  EXPECT_EQ(legacy.data()[3], 0xE9);
}

TEST(MaskPackedTrie, HighBytesAreLabelsAndFormChains) {
  const PackedTrie trie =
      JointOf({"\xE9"
               "fr"});
  // Root: one label E9 -> chain record (f r) at 8 -> accepting leaf at 12.
  EXPECT_EQ(
      TrieBytes(trie),
      Cat({{0x00, 0x01, 0xE9, 0x00}, Le32(8), {0x08, 0x02, 'f', 'r'}, {0x04, 0, 0, 0}, Le32(0)}));
}

TEST(MaskPackedTrie, LongLiteralRunIsCutIntoChainsOf254) {
  std::string mask(300, 'a');
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = char('a' + i % 26);
  const PackedTrie trie = JointOf({mask});
  const uint8_t* p = trie.data();
  ASSERT_EQ(p[0], 0x00);  // root, one label
  ASSERT_EQ(p[1], 1);
  uint32_t at = node_layout::ReadU32(p + 4);
  ASSERT_EQ(p[at], 0x08);
  ASSERT_EQ(p[at + 1], 254);
  EXPECT_EQ(std::memcmp(p + at + 2, mask.data() + 1, 254), 0);
  at += node_layout::ChainSize(254);
  ASSERT_EQ(p[at], 0x00);  // branching, one label
  ASSERT_EQ(p[at + 1], 1);
  EXPECT_EQ(p[at + 2], uint8_t(mask[255]));
  at += node_layout::ReadU32(p + at + 4);
  ASSERT_EQ(p[at], 0x08);
  ASSERT_EQ(p[at + 1], 44);
  at += node_layout::ChainSize(44);
  EXPECT_EQ(p[at], 0x04);
  EXPECT_EQ(at + 8, trie.size());
}

TEST(MaskPackedTrie, ChainsStopAtWildcardsAndAcceptingNodes) {
  // "ab" accepting inside "abcd"; `*` never enters a chain.
  const PackedTrie trie = JointOf({"abcd", "ab", "x*yz"});
  const uint8_t* p = trie.data();
  ASSERT_EQ(p[1], 2);  // labels a, x
  const uint32_t a = node_layout::ReadU32(p + 4);
  EXPECT_EQ(Bytes(p + a, p + a + 4), (Bytes{0x08, 0x01, 'b', 0x00}));  // chain "b"
  EXPECT_EQ(p[a + 4], 0x04);  // accepting "ab", one label c
  EXPECT_EQ(p[a + 5], 1);
  const uint32_t x = node_layout::ReadU32(p + 8);
  EXPECT_EQ(p[x], node_layout::kStarChild);  // no chain before the `*`
  EXPECT_EQ(p[x + 1], 0);
}

TEST(MaskPackedTrie, CountsAbove255AreOutOfRange) {
  uint8_t record[4] = {};
  node_layout::set_tag_cnt(record, 255);
  EXPECT_EQ(record[1], 255);
  try {
    node_layout::set_tag_cnt(record, 256);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "node_layout::set_tag_cnt()");
  }
  // A chain limit above 256 would need a 299-label chain record.
  joint::JointTrie t;
  const std::vector<int32_t> run(300, 'a');
  t.Insert(run.data(), run.size());
  PackedTrie trie(PackedTrie::Measure(t.root(), 300));
  EXPECT_THROW(PackedTrie::Write(t.root(), trie, 300), std::out_of_range);
  PackedTrie legacy(1024);
  EXPECT_THROW(PackedTrie::AppendNode(legacy, 0, {256, false, false, false}, 0, {},
                                      PackedTrie::kNoParent, 0),
               std::out_of_range);
}

TEST(MaskPackedTrie, SizesPastTheI32OffsetsAreOutOfRange) {
  EXPECT_THROW(PackedTrie(PackedTrie::kMaxSize + 1), std::out_of_range);
  EXPECT_THROW(PackedTrie(uint64_t{1} << 32), std::out_of_range);  // would wrap a u32 size
  PackedTrie small(8);
  EXPECT_THROW(
      PackedTrie::AppendNode(small, 4, {1, true, false, false}, 0, {}, PackedTrie::kNoParent, 0),
      std::out_of_range);

  // A node graph whose breadth-first size passes 2^31 bytes: four levels of
  // 255 siblings, each level's nodes sharing the next level as children, so
  // the traversal meets 255^3 records of 1,280 bytes made from 1,020 objects.
  std::vector<TrieBuildNode> levels(4 * 255);
  for (int level = 0; level < 4; ++level) {
    for (int i = 0; i < 255; ++i) {
      TrieBuildNode& node = levels[level * 255 + i];
      node.symbol = LiteralSymbol(uint8_t(i + 1));
      node.nextSibling = i + 1 < 255 ? &levels[level * 255 + i + 1] : nullptr;
      if (level < 3) {
        node.firstChild = &levels[(level + 1) * 255];
        node.childCount = 255;
      }
    }
  }
  TrieBuildNode root;
  root.firstChild = &levels[0];
  root.childCount = 255;
  EXPECT_THROW(PackedTrie::Measure(&root), std::out_of_range);
}

}  // namespace
}  // namespace um::db::mask
