/*
 * Checks the growing text buffer used for descriptions and the formatters that append to it. The
 * buffer starts with inline storage and moves to the heap when a piece no longer fits. Number
 * formatting splits a value into a prefix and digits, which padding then arranges within a field;
 * strings can also be cut to a precision. The padding tests check the returned count along with
 * the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/format/description_string.h"
#include "runtime/format/format_description.h"

namespace oru {
namespace {

using detail::DescriptionString;

// Takes the size from the buffer and not from the terminator, so NUL characters inside the text
// are compared too.
std::string Text(const DescriptionString& s) { return std::string(s.data(), s.size()); }

// Precision and showBase keep their defaults.
FormatSpec Spec(uint32_t width, uint32_t base, int32_t alignment, wchar_t fill) {
  FormatSpec spec;
  spec.width = width;
  spec.base = base;
  spec.alignment = alignment;
  spec.fill = fill;
  return spec;
}

TEST(DescriptionString, InlineUpToTwentyThreeThenHeap) {
  DescriptionString s;
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.capacity(), 23u);
  EXPECT_EQ(s.data()[0], '\0');
  const std::string full(23, 'x');
  s.Append(full.data(), full.size());
  EXPECT_FALSE(s.is_heap());
  EXPECT_EQ(Text(s), full);
  EXPECT_EQ(s.data()[23], '\0');  // the length byte doubles as terminator
  s.Append("y", 1);
  EXPECT_TRUE(s.is_heap());
  // Twice 23 is 46; the terminator makes it 47, which is rounded up to 48, and one byte of that
  // stays reserved for the terminator.
  EXPECT_EQ(s.capacity(), 47u);  // allocation size 48
  EXPECT_EQ(Text(s), full + "y");
  EXPECT_EQ(s.data()[24], '\0');
}

TEST(DescriptionString, GrowsByDoublingOrByTheAppendedPiece) {
  DescriptionString s;
  const std::string big(100, 'a');
  s.Append(big.data(), big.size());  // n >= C: C + n = 123, allocation 124
  // Doubling 23 would give only 46, too little for 100 characters, so the appended length is added
  // to the capacity instead.
  EXPECT_EQ(s.capacity(), 123u);
  s.Append(big.data(), 20);  // fits
  EXPECT_EQ(s.capacity(), 123u);
  // The text reaches 130 characters, which no longer fits in 123. The piece is shorter than the
  // capacity, so this time it doubles.
  s.Append(big.data(), 10);  // 2 x 123 = 246, allocation 248
  EXPECT_EQ(s.capacity(), 247u);
  EXPECT_EQ(s.size(), 130u);
}

TEST(DescriptionString, AppendsAPieceOfItself) {
  DescriptionString s;
  s.Append("abcdefghijklmnopqrst", 20);
  // The source lies in the buffer that this growth replaces: 20 + 20 exceeds 23. The old bytes
  // must stay readable until they have been copied.
  s.Append(s.data(), s.size());  // moves to the heap while copying itself
  EXPECT_EQ(Text(s), "abcdefghijklmnopqrstabcdefghijklmnopqrst");
  // Fits the capacity of 47, so this piece is copied within the same buffer: 40 + 5 is 45.
  s.Append(s.data() + 5, 5);
  EXPECT_EQ(Text(s), "abcdefghijklmnopqrstabcdefghijklmnopqrstfghij");
}

TEST(DescriptionString, MoveAndClear) {
  DescriptionString a;
  const std::string big(40, 'q');
  a.Append(big.data(), big.size());
  DescriptionString b(std::move(a));
  // The source gives up its heap buffer and must read as empty, or both strings would refer to the
  // same storage.
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(Text(b), big);
  // Clearing also returns to inline storage and does not keep the heap buffer for reuse.
  b.Clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_FALSE(b.is_heap());
}

// Sign and digits take three of six places, leaving three fills. Alignment 0 puts them between
// sign and digits, 1 in front of the sign and -1 after the digits.
TEST(FormatDescription, PaddedAlignments) {
  struct Case {
    int32_t alignment;
    const char* expected;
  } cases[] = {{0, "-00042"}, {1, "000-42"}, {-1, "-42000"}};
  for (const Case& c : cases) {
    DescriptionString s;
    EXPECT_EQ(FormatPadded(s, Spec(6, 10, c.alignment, L'0'), "42", 2, "-", 1), 6u);
    EXPECT_EQ(Text(s), c.expected) << c.alignment;
  }
}

TEST(FormatDescription, FieldWiderThanWidthIsNotCut) {
  DescriptionString s;
  EXPECT_EQ(FormatPadded(s, Spec(2, 10, 1, L'*'), "abc", 3, "0x", 2), 5u);
  EXPECT_EQ(Text(s), "0xabc");
}

TEST(FormatDescription, FillThatIsNotOneByteIsLeftOut) {
  DescriptionString s;  // the C locale has no one-byte form of U+00E9
  // The unusable fill drops the padding, not the text: 2 characters are written although the width
  // is 5. A NUL fill is valid and does pad.
  EXPECT_EQ(FormatPadded(s, Spec(5, 10, 1, L'\u00e9'), "ab", 2, "", 0), 2u);
  EXPECT_EQ(Text(s), "ab");
  DescriptionString nul;
  EXPECT_EQ(FormatPadded(nul, Spec(3, 10, -1, L'\0'), "a", 1, "", 0), 3u);
  EXPECT_EQ(Text(nul), std::string("a\0\0", 3));
}

TEST(FormatDescription, Strings) {
  FormatSpec three;
  // Precision is an upper limit: "abcdef" is cut to three characters, while "ab" stays as it is.
  three.precision = 3;
  DescriptionString a, b, c, d;
  FormatCString(a, three, "abcdef");
  FormatCString(b, three, "ab");
  // A null pointer counts as an empty string, so only the padding appears.
  FormatCString(c, Spec(4, 10, 1, L'.'), nullptr);
  FormatString(d, three, "xyzw", 4);
  EXPECT_EQ(Text(a), "abc");
  EXPECT_EQ(Text(b), "ab");
  EXPECT_EQ(Text(c), "....");
  EXPECT_EQ(Text(d), "xyz");
}

TEST(FormatDescription, UnsignedNumbers) {
  struct Case {
    uint64_t value;
    uint32_t base;
    bool show_base;
    const char* expected;
  } cases[] = {
      {0, 10, false, "0"},
      {0, 16, true, "0x0"},
      {8, 8, true, "010"},
      {35, 40, false, "z"},  // base above 36 is 36
      {10, 1, false, "10"},  // base below 2 is 10
      {10, 0, true, "10"},
      {255, 2, true, "11111111"},
      {~uint64_t{0}, 16, false, "ffffffffffffffff"},
  };
  for (const Case& c : cases) {
    FormatSpec spec;
    // Only bases 8 and 16 show a prefix, "0" and "0x". Base 2 and base 10 print bare digits even
    // when it is asked for.
    spec.showBase = c.show_base;
    DescriptionString s;
    FormatUnsigned(s, spec, c.value, c.base, "", 0);
    EXPECT_EQ(Text(s), c.expected) << c.value << " base " << c.base;
  }
  DescriptionString prefixed;
  FormatSpec show;
  show.showBase = 1;
  FormatUnsigned(prefixed, show, 255, 16, "#", 1);  // a given prefix wins
  EXPECT_EQ(Text(prefixed), "#ff");
}

// In decimal the sign is split off as a prefix, so zero fill goes after it: -42 in six places is
// -00042. The hexadecimal field prints the 32-bit pattern instead, and -1 becomes ffffffff.
// INT32_MIN is the edge case, because its magnitude 2147483648 does not fit in an int32_t.
TEST(FormatDescription, SignedNumbers) {
  struct Case {
    int32_t value;
    FormatSpec spec;
    const char* expected;
  } cases[] = {
      {-1, HexFieldSpec(8), "ffffffff"},        {-5, FormatSpec(), "-5"},
      {INT32_MIN, FormatSpec(), "-2147483648"}, {INT32_MAX, FormatSpec(), "2147483647"},
      {0x46, HexFieldSpec(8), "00000046"},      {-42, Spec(6, 10, 0, L'0'), "-00042"},
      {-7, Spec(0, 1, 1, L' '), "-7"},  // base below 2 is 10
  };
  for (const Case& c : cases) {
    DescriptionString s;
    FormatInt32(s, c.spec, c.value);
    EXPECT_EQ(Text(s), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace oru
