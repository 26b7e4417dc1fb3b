// UTF-8 and UTF-16 conversions of names and paths, ill-formed input
// included.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/host/utf.h"

namespace {

using rzk::host::Utf16FromUtf8;
using rzk::host::Utf8FromUtf16;

TEST(UtfTest, RoundTrips) {
  for (const std::string text :
       {"", "pc0001.dat", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80 smile"}) {
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
  }
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
}

TEST(UtfTest, IllFormedBecomesReplacement) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // Bytes that cannot start or continue a sequence get one replacement each: ED allows only 80 to
  // 9F next, so ED A0 80 gives three. After E2 the 28 is kept as "(" and not swallowed.
  const Case cases[] = {
      {"\xFF", u"\xFFFD"},
      {"a\xC3", u"a\xFFFD"},                              // cut short
      {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\xE2\x28\xA1", u"\xFFFD(\xFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  // An unpaired surrogate, high or low, becomes EF BF BD. The literal is split so that the b is
  // not read as a hex digit.
  EXPECT_EQ(Utf8FromUtf16(std::u16string(u"a\xD800"
                                         u"b")),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf8FromUtf16(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

}  // namespace
