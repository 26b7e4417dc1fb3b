/*
 * Checks the readers of the byte-coded type descriptions on hand-written bytes, from base-128
 * numbers through sized blocks to type headers and field entries. The bounded readers move a
 * cursor and raise its overrun flag when the data ends too early. The tests therefore look at the
 * position and the flag as well as at the value read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/value/type_descriptor.h"

namespace oru::detail {
namespace {

// `consumed` is how far the read moves, which can be less than the number of bytes given.
struct VarintCase {
  std::vector<uint8_t> bytes;
  uint32_t value;
  size_t consumed;
};

// Each byte gives seven bits, lowest first, and its high bit says that another follows: 0x96 0x01
// is 22 + 1 * 128 = 150. A number ends after five bytes at the latest.
TEST(Varint, ReadsLittleEndianBase128) {
  const VarintCase cases[] = {
      {{0x00}, 0, 1},
      {{0x7f}, 127, 1},
      {{0x96, 0x01}, 150, 2},
      {{0xff, 0xff, 0xff, 0xff, 0x0f}, 0xffffffffu, 5},
      {{0xff, 0xff, 0xff, 0xff, 0x7f}, 0xffffffffu, 5},  // cut to 32 bits
      {{0x80, 0x80, 0x80, 0x80, 0x01}, 0x10000000u, 5},
      {{0x81, 0x82, 0x83, 0x84, 0x85, 0x00}, 0, 5},  // fifth byte continues
  };
  for (const VarintCase& c : cases) {
    const uint8_t* unbounded = c.bytes.data();
    EXPECT_EQ(ReadVarint(unbounded), c.value);
    EXPECT_EQ(static_cast<size_t>(unbounded - c.bytes.data()), c.consumed);
    // The bounded reader must agree with the unbounded one while the data suffices, even for a
    // number that is rejected as too long.
    DescriptorCursor bounded{c.bytes.data(), c.bytes.data() + c.bytes.size()};
    EXPECT_EQ(ReadVarint(bounded), c.value);
    EXPECT_EQ(static_cast<size_t>(bounded.pos - c.bytes.data()), c.consumed);
    EXPECT_FALSE(bounded.overrun);
  }
}

TEST(Varint, StopsAtTheEndOfItsBounds) {
  const uint8_t bytes[] = {0x96, 0x01};
  DescriptorCursor cursor{bytes, bytes + 1};
  // The bounds end after a byte that announces another. The partial 22 is dropped, and the cursor
  // stops at the end without reading past it.
  EXPECT_EQ(ReadVarint(cursor), 0u);
  EXPECT_TRUE(cursor.overrun);
  EXPECT_EQ(cursor.pos, bytes + 1);
}

TEST(Block, EmptyAndSized) {
  const uint8_t empty[] = {0x00, 0xaa};
  DescriptorCursor a{empty, empty + 2};
  const DescriptorBlock none = ReadBlock(a);
  EXPECT_EQ(none.begin, nullptr);
  EXPECT_EQ(none.end, nullptr);
  EXPECT_EQ(a.pos, empty + 1);  // reading goes on after the number

  const uint8_t sized[] = {0x02, 0x11, 0x22, 0x33};
  DescriptorCursor b{sized, sized + 4};
  const DescriptorBlock two = ReadBlock(b);
  EXPECT_EQ(two.begin, sized + 1);
  EXPECT_EQ(two.end, sized + 3);
  EXPECT_EQ(b.pos, sized + 3);

  const uint8_t too_long[] = {0x05, 0x11};
  DescriptorCursor c{too_long, too_long + 2};
  // Five bytes are announced and one is left, so no block is given out, not even a shortened one.
  EXPECT_EQ(ReadBlock(c).begin, nullptr);
  EXPECT_TRUE(c.overrun);
}

TEST(TypeHeader, ParsesSizeFlagsAndBody) {
  // L = 4: flags 0x1e, size 4, body 0x01 0x14, then bytes outside the body.
  const uint8_t int32[] = {0x04, 0x1e, 0x04, 0x01, 0x14, '<', 'E', 'N', 'D', '>'};
  const TypeRecord record{int32, nullptr};
  const TypeView view = ParseTypeHeader(record);
  EXPECT_EQ(view.references, nullptr);
  EXPECT_EQ(view.size, 4u);
  EXPECT_EQ(view.flags, 0x1e);
  // The body starts after L, flags and size; its length is what L leaves over, 4 - 1 - 1 = 2.
  EXPECT_EQ(view.body, int32 + 3);
  EXPECT_EQ(view.bodyLength, 2u);

  // A two-byte size: 300 = 0xac 0x02.
  const uint8_t wide[] = {0x05, 0x00, 0xac, 0x02, 0x02, 0x00};
  const TypeView w = ParseTypeHeader(TypeRecord{wide, nullptr});
  EXPECT_EQ(w.size, 300u);
  EXPECT_EQ(w.bodyLength, 2u);
}

TEST(TypeHeader, MalformedHeadersHaveNoBody) {
  const std::vector<std::vector<uint8_t>> broken = {
      {0x00, 0x08, 0x04},  // L = 0
      {0x01, 0x08},        // no room for the size
      {0x02, 0x08, 0x80},  // size runs past L
  };
  for (const auto& bytes : broken) {
    // The header reader has no overrun flag to raise, so an empty body with size 0 is how a broken
    // header shows.
    const TypeView view = ParseTypeHeader(TypeRecord{bytes.data(), nullptr});
    EXPECT_EQ(view.bodyLength, 0u);
    EXPECT_EQ(view.size, 0u);
  }
}

TEST(FieldList, ReadsEntriesUntilTheBlockEnds) {
  // "ab" at 0 (flags 0x0c, size 4, Primitive 20); "c" at 8 (size 8, Plain).
  const uint8_t list[] = {2, 'a', 'b', 0, 4, 0x0c, 4, 0x01, 0x14, 1, 'c', 8, 3, 0x0c, 8, 0x02};
  DescriptorCursor cursor{list, list + sizeof(list)};
  FieldEntry field;
  ASSERT_TRUE(ReadField(nullptr, cursor, &field));
  EXPECT_EQ(field.offset, 0u);
  EXPECT_EQ(field.view.size, 4u);
  EXPECT_TRUE(HasCode(field.view, TypeCode::Primitive));
  ASSERT_TRUE(ReadField(nullptr, cursor, &field));
  // The offset is read from the entry, not added up: the first field ends at 4, the second starts
  // at 8.
  EXPECT_EQ(field.offset, 8u);
  EXPECT_TRUE(HasCode(field.view, TypeCode::Plain));
  EXPECT_FALSE(ReadField(nullptr, cursor, &field));
  // ReadField answers false both at a regular end and on broken data; only the flag tells them
  // apart.
  EXPECT_FALSE(cursor.overrun);

  const uint8_t cut[] = {5, 'a', 'b'};  // name runs past the block
  DescriptorCursor bad{cut, cut + sizeof(cut)};
  EXPECT_FALSE(ReadField(nullptr, bad, &field));
  EXPECT_TRUE(bad.overrun);
}

}  // namespace
}  // namespace oru::detail
