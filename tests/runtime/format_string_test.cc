/*
 * Checks the calls that append formatted text to a narrow or wide string and answer how many units
 * they wrote. A spec carries the base, width, alignment and fill; the target string keeps what it
 * already holds, so several calls can build one text. The results go through Text, which copies
 * the units by length into a standard string that gtest can compare and print.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/format/format_string.h"
#include "runtime/string/basic_string.h"
#include "tests/support/host/counting_allocator.h"

namespace oru {
namespace {

std::string Text(const string_t& s) { return std::string(s.data(), s.size()); }

std::u16string Text(const wstring_t& s) { return std::u16string(s.data(), s.size()); }

TEST(FormatStringTest, NarrowTargets) {
  string_t s;
  FormatCString(s, FormatSpec(), "Content-Type: ");
  // The length decides, not the terminator: 9 takes just "text/html".
  FormatString(s, FormatSpec(), "text/html; charset", 9);
  FormatUnsigned(s, FormatSpec(), 4096, 10, "", 0);
  EXPECT_EQ(Text(s), "Content-Type: text/html4096");
  EXPECT_EQ(s.data()[s.size()], '\0');

  FormatSpec padded;
  padded.width = 6;
  padded.alignment = -1;
  padded.fill = L'.';
  string_t field;
  // A null text counts as empty, yet the width is still filled: no characters and six dots.
  EXPECT_EQ(FormatCString(field, padded, nullptr), 6u);
  EXPECT_EQ(Text(field), "......");
}

TEST(FormatStringTest, Int8) {
  struct Case {
    int8_t value;
    uint32_t base;
    const char* expected;
  } cases[] = {{-1, 10, "-1"}, {-1, 16, "ff"}, {-128, 10, "-128"}, {127, 10, "127"}, {5, 2, "101"}};
  for (const Case& c : cases) {
    FormatSpec spec;
    // The base also decides how a negative value reads: -1 gives "-1" in base 10 but its eight
    // bits, "ff", in base 16.
    spec.base = c.base;
    string_t s;
    FormatInt8(s, spec, c.value);
    EXPECT_EQ(Text(s), c.expected) << int(c.value) << " base " << c.base;
  }
}

TEST(FormatStringTest, GrowsThroughTheStringsAllocator) {
  rzk::test::CountingAllocator allocator;
  {
    string_t s(&allocator);
    FormatSpec wide;
    wide.width = 100;
    FormatUnsigned(s, wide, 7, 10, "", 0);
    EXPECT_EQ(s.size(), 100u);
    // Ninety-nine fill units come first, so the only digit sits at index 99.
    EXPECT_EQ(s.data()[99], '7');
    EXPECT_EQ(allocator.LiveBlocks(), 1u);
  }
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(FormatStringTest, WideInt32) {
  FormatSpec hex = HexFieldSpec(8);
  wstring_t a;
  FormatInt32(a, hex, -1);
  EXPECT_EQ(Text(a), u"ffffffff");
  wstring_t b;
  FormatInt32(b, hex, 0x46);
  EXPECT_EQ(Text(b), u"00000046");
  wstring_t c;
  // The magnitude 2147483648 does not fit in an int32_t, so plain negation could not produce these
  // digits.
  FormatInt32(c, FormatSpec(), INT32_MIN);
  EXPECT_EQ(Text(c), u"-2147483648");

  // The fill goes as one unit per position; one above 0xFFFF is left out.
  FormatSpec wide_fill;
  wide_fill.width = 4;
  wide_fill.fill = L'\u00e9';
  wstring_t d;
  FormatInt32(d, wide_fill, 7);
  EXPECT_EQ(Text(d), u"\u00e9\u00e9\u00e97");
  wide_fill.fill = static_cast<wchar_t>(0x1f600);
  wstring_t e;
  // Three positions would need the fill, but it is dropped at each, so only the digit is counted.
  EXPECT_EQ(FormatInt32(e, wide_fill, 7), 1u);
  EXPECT_EQ(Text(e), u"7");
}

}  // namespace
}  // namespace oru
