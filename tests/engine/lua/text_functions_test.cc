// clear_punctuation, count_words and decode_html_entities.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/script/html_entities.h"
#include "engine/script/text_functions.h"
#include "tests/engine/lua/lua_test_state.h"

namespace {

using tarnex::tcx::clearPunctuation;
using tarnex::tcx::countWords;
using tarnex::tcx::decodeHtmlEntities;

// Blanks and punctuation are treated alike: a run of them, in whatever mix, leaves one space, so
// ", " and "!!" in "a, b!!c" shrink to one each. Runs at either end are not trimmed, which is why
// ",a," keeps a space on both sides.
TEST(TextFunctionsTest, ClearPunctuation) {
  struct Row {
    std::string in, out;
  };
  // The row with a NUL gives its length explicitly, because building a string from a plain literal
  // would stop after "a". NUL ends up as a space like punctuation, while bytes from 0x80 up pass
  // through, so UTF-8 letters are not torn apart.
  const Row rows[] = {
      {"a, b!!c", "a b c"},
      {",a,", " a "},
      {"", ""},
      {"  \t\n", " "},
      {std::string("a\0b", 3), "a b"},
      {"caf\xC3\xA9!", "caf\xC3\xA9 "},
      {"\x80\xFF", "\x80\xFF"},
      {"x\x01y", "x\x01y"},  // a control byte that is neither space nor punctuation
      {"1.5-2", "1 5 2"},
  };
  for (const Row& row : rows) EXPECT_EQ(clearPunctuation(row.in), row.out) << row.in;
}

TEST(TextFunctionsTest, CountWords) {
  struct Row {
    std::string in;
    std::uint64_t words, separators;
  };
  // Separators are counted byte by byte, not per run: "one, two" has two, the comma and the blank.
  // Tab and "!" neither split a word nor count, so "a\tb" is one word with no separator.
  const Row rows[] = {
      {"one, two", 2, 2},
      {"", 0, 0},
      {"a\tb", 1, 0},
      {"a!b", 1, 0},
      {"\r\n\v .,:;", 0, 8},
      {" lead", 1, 1},
      {"x.y.z", 3, 2},
  };
  for (const Row& row : rows) {
    const auto count = countWords(row.in);
    EXPECT_EQ(count.words, row.words) << row.in;
    EXPECT_EQ(count.separators, row.separators) << row.in;
  }
}

TEST(TextFunctionsTest, DecodeHtmlEntities) {
  struct Row {
    std::string in, out;
  };
  // Decoding is a single pass, so "&amp;lt;" stops at "&lt;". Names are case-sensitive. A number
  // ends at its first non-digit and the rest is copied, which turns "&#65x;" into "Ax;". Zero, no
  // digits, or a value above 1114111 leave the reference untouched.
  const Row rows[] = {
      {"&amp;lt;", "&lt;"},
      {"&apos;", "'"},
      {"&AMP;", "&AMP;"},
      {"&#65;", "A"},
      {"&#x41;", "A"},
      {"&#X41;", "A"},
      {"&#65x;", "Ax;"},
      {"&#x41g;", "Ag;"},
      {"&#0;", "&#0;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#1114112;", "&#1114112;"},
      {"&#1114111;", "\xF4\x8F\xBF\xBF"},
      {"&#xD800;", "\xED\xA0\x80"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&&amp;", "&&amp;"},
      {"&amp", "&amp"},
      {"a;b", "a;b"},
      {"&;", "&;"},
      {"&euro;", "\xE2\x82\xAC"},
      {"&diams;", "\xE2\x99\xA6"},
      {"&AElig;&aelig;", "\xC3\x86\xC3\xA6"},
      {"&nbsp;x", "\xC2\xA0x"},
      {"&#-1;", "&#-1;"},
      {"&zzzz;", "&zzzz;"},
      {"&a", "&a"},
      {std::string("&am\0p;", 6), std::string("&am\0p;", 6)},
      {"x &lt;b&gt; y", "x <b> y"},
  };
  for (const Row& row : rows) EXPECT_EQ(decodeHtmlEntities(row.in), row.out) << row.in;
}

TEST(TextFunctionsTest, EntityTableIsSortedAndClosed) {
  for (std::size_t i = 1; i < tarnex::tcx::kHtmlEntityCount; ++i) {
    // Strictly less, so a duplicate name fails here as well as a misplaced one.
    EXPECT_LT(std::strcmp(tarnex::tcx::htmlEntities[i - 1].name, tarnex::tcx::htmlEntities[i].name), 0)
        << i;
    EXPECT_LE(tarnex::tcx::htmlEntities[i].codePoint, 0x2666u);
  }
  // The entry just past the count is the terminator, marked by a null name.
  EXPECT_EQ(tarnex::tcx::htmlEntities[tarnex::tcx::kHtmlEntityCount].name, nullptr);
  // Every name decodes, and to no more bytes than it had.
  for (std::size_t i = 0; i < tarnex::tcx::kHtmlEntityCount; ++i) {
    const std::string reference = std::string("&") + tarnex::tcx::htmlEntities[i].name + ";";
    const std::string decoded = decodeHtmlEntities(reference);
    EXPECT_NE(decoded, reference);
    // Decoded text must not outgrow its source: "&euro;" is 6 bytes and becomes 3.
    EXPECT_LE(decoded.size(), reference.size());
  }
}

TEST(TextFunctionsTest, FromScripts) {
  rzk::test::TestLuaState state;
  struct Row {
    const char* expression;
    const char* expected;
  };
  // The doubled backslash lets Lua itself read \0, so that result is 'a', NUL and '&', 3 bytes
  // long. The expected euro sign and "A" are separate literals because a hex escape would
  // otherwise swallow the A as another digit.
  const Row rows[] = {
      {"tcx_engine.clear_punctuation('a, b!!c')", "a b c"},
      {"tcx_engine.clear_punctuation(12.5)", "12 5"},
      {"select(1, tcx_engine.count_words('one, two')) .. '/' .. select(2, tcx_engine.count_words('one, two'))",
       "2/2"},
      {"math.type(tcx_engine.count_words(''))", "integer"},
      {"tcx_engine.decode_html_entities('&euro;&#x41;')", "\xE2\x82\xAC" "A"},
      {"#tcx_engine.decode_html_entities('a\\0&amp;')", "3"},
      {"pcall(tcx_engine.clear_punctuation, {})", "false"},
      {"select(2, pcall(tcx_engine.count_words)):match('bad argument #1 .*string expected, got no "
       "value') ~= nil",
       "true"},
      {"select(2, pcall(tcx_engine.decode_html_entities, nil)):match('string expected') ~= nil", "true"},
  };
  for (const Row& row : rows) EXPECT_EQ(state.Eval(row.expression), row.expected) << row.expression;
}

}  // namespace
