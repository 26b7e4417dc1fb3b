// Keyword sections: record scanning, conversion to pattern bytes, the
// markers, and the folding of repeated texts into output entries.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/dozo/capturing_logger.h"
#include "tests/url_database/keyword_fixture.h"
#include "url_database/errors.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/keyword/pattern_list.h"
#include "url_database/load/load_arena.h"

namespace {

using rzk::test::KeywordDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pattern bytes and flags of one record given as code units.
struct Converted {
  // One element per UTF-8 byte, not per code point: U+1F600 gives four elements, F0 9F 98 80, each
  // widened to 32 bits.
  std::vector<uint32_t> bytes;
  bool leading = false;
  bool trailing = false;
};

// KeywordRecord lays the units out as a section would hold them, with a terminator behind them.
// The length handed to ConvertKeyword counts 16-bit units without that terminator, so "sport"
// passes 5, not a byte count.
Converted Convert(const std::vector<uint16_t>& units) {
  const std::string record = rzk::test::KeywordRecord(units);
  Converted out;
  um::db::KeywordTrie::ConvertKeyword(reinterpret_cast<const uint8_t*>(record.data()), units.size(),
                                      out.bytes, out.leading, out.trailing);
  return out;
}

// Going through uint8_t keeps bytes above 0x7F from being sign-extended where char is signed: 0xE9
// must become 233, not 0xFFFFFFE9.
std::vector<uint32_t> Bytes(const std::string& s) {
  return std::vector<uint32_t>(reinterpret_cast<const uint8_t*>(s.data()),
                               reinterpret_cast<const uint8_t*>(s.data()) + s.size());
}

// A star at either end turns into a flag and leaves the bytes, while a star further in stays an
// ordinary byte. A lone "*" is both the first and the last unit, so it sets both flags, just as
// "**" does.
TEST(KeywordConvert, MarkersAndCodePoints) {
  struct Case {
    std::vector<uint16_t> units;
    std::string bytes;
    bool leading, trailing;
  };
  const Case cases[] = {
      {rzk::test::Utf16Of("sport"), "sport", false, false},
      {rzk::test::Utf16Of("sport*"), "sport", false, true},
      {rzk::test::Utf16Of("*sport"), "sport", true, false},
      {rzk::test::Utf16Of("*sport*"), "sport", true, true},
      {rzk::test::Utf16Of("***a"), "**a", true, false},  // one marker per end only
      {rzk::test::Utf16Of("a*b"), "a*b", false, false},
      {rzk::test::Utf16Of("*"), "", true, true},
      {rzk::test::Utf16Of("**"), "", true, true},
      {{}, "", false, false},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", false, false},  // U+1F600
      {{0x20AC, 0x00E9}, "\xE2\x82\xAC\xC3\xA9", false, false},
      // Unpaired surrogates decode to U+FFFD.
      {{0xD83D, 'a'},
       "\xEF\xBF\xBD"
       "a",
       false,
       false},
      {{'a', 0xDE00}, "a\xEF\xBF\xBD", false, false},
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false, false},
      {{'*', 0xD83D}, "\xEF\xBF\xBD", true, false},
  };
  for (const Case& c : cases) {
    const Converted out = Convert(c.units);
    EXPECT_EQ(out.bytes, Bytes(c.bytes)) << c.bytes;
    EXPECT_EQ(out.leading, c.leading) << c.bytes;
    EXPECT_EQ(out.trailing, c.trailing) << c.bytes;
  }
}

TEST(KeywordSection, EmptySectionOrZeroCountAddsNothing) {
  // Two ways to have nothing to scan: a count of 0 over a section that does hold a record, and a
  // count of 2 over a section with no bytes.
  for (uint32_t count : {0u, 2u}) {
    rzk::test::ImageWriter writer;
    const uint16_t link = writer.AddSet({{1, 1}});
    if (count == 0) {
      // Records present, count 0 (and no links for them).
      rzk::test::AddRawKeywordBytes(writer, rzk::test::KeywordRecord(rzk::test::Utf16Of("ab")), 0,
                                    {});
    } else {
      rzk::test::AddRawKeywordBytes(writer, "", 0, {link, link});
      // The section is written with a count of 0 and the header field is replaced afterwards, so
      // that the count claims two records where there are no bytes. Both have a link, so only the
      // records are absent.
      writer.Override(rzk::test::KeywordsCount, count);
    }
    KeywordDatabase db;
    EXPECT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok) << count;
    EXPECT_EQ(db.Commit(), um::db::LoadResult::Ok);
    EXPECT_TRUE(db.trie().nodes.empty());
    EXPECT_TRUE(db.trie().outputs.empty());
  }
}

TEST(KeywordSection, OddSizeIsBadData) {
  rzk::test::ImageWriter writer;
  const uint16_t link = writer.AddSet({{1, 1}});
  // The explicit length is needed because the literal contains zero bytes. The first 6 bytes are a
  // complete "ab" record; the seventh makes the size odd, which alone rejects the section although
  // its one counted record is whole.
  rzk::test::AddRawKeywordBytes(writer, std::string("a\0b\0\0\0\0", 7), 1, {link});
  rzk::test::ScopedCapture capture;
  KeywordDatabase db;
  EXPECT_EQ(db.Load(writer.Build()), um::db::LoadResult::BadData);
  EXPECT_THAT(capture.warnings(), ElementsAre("DB Load: Invalid KW block size!"));
}

TEST(KeywordSection, RecordsMustEndWithinTheSection) {
  // 12 bytes: two records of two characters each.
  const std::string records = rzk::test::KeywordRecord(rzk::test::Utf16Of("ab")) +
                              rzk::test::KeywordRecord(rzk::test::Utf16Of("cd"));
  ASSERT_EQ(records.size(), 12u);
  for (uint32_t count : {2u, 3u}) {
    rzk::test::ImageWriter writer;
    const uint16_t link = writer.AddSet({{1, 1}});
    // One link per claimed record, so with a count of 3 the keyword section is the only one that
    // falls short.
    rzk::test::AddRawKeywordBytes(writer, records, count, std::vector<uint16_t>(count, link));
    // Bytes after the section that would end a third record if read.
    writer.SetTrailer(std::string("x\0\0\0", 4));
    rzk::test::ScopedCapture capture;
    KeywordDatabase db;
    if (count == 2) {
      EXPECT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
      EXPECT_THAT(capture.warnings(), IsEmpty());
      ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
      EXPECT_THAT(db.Match("ab cd"), ElementsAre("1/1 ab@0", "1/1 cd@3"));
    } else {
      EXPECT_EQ(db.Load(writer.Build()), um::db::LoadResult::BadData);
      // Record numbers in the warning start at 0, so record 2 is the third one, which would begin
      // at byte 12, the section's end.
      EXPECT_THAT(capture.warnings(), ElementsAre("DB Load: KW record 2 is out of range!"));
      // The two records before the failure stay.
      ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
      EXPECT_THAT(db.Match("ab cd"), ElementsAre("1/1 ab@0", "1/1 cd@3"));
    }
  }
}

TEST(KeywordSection, ShortReadIsBadDataAndFailedReadIsReadError) {
  rzk::test::ImageWriter writer;
  rzk::test::AddKeyword(writer, "ab", writer.AddSet({{1, 1}}));
  const std::string image = writer.Build();
  // Reads: header, set section, link section, then the keyword section (the
  // empty hash and mask sections read nothing).
  int keyword_read = -1;
  {
    KeywordDatabase probe;
    auto file = boost::make_shared<rzk::test::MemoryFile>(image);
    ASSERT_EQ(probe.database().Load(file, 3), um::db::LoadResult::Ok);
    // A clean load counts the reads. The keyword section is read last, so its zero-based index is
    // the total less one; the test would aim its faults at the wrong section if another read came
    // to follow it.
    keyword_read = file->reads() - 1;
  }
  rzk::test::FileFaults short_read;
  short_read.shortRead = keyword_read;
  rzk::test::FileFaults failed_read;
  failed_read.failRead = keyword_read;
  KeywordDatabase a, b;
  EXPECT_EQ(a.database().Load(rzk::test::MakeFile(image, short_read), 3),
            um::db::LoadResult::BadData);
  EXPECT_EQ(b.database().Load(rzk::test::MakeFile(image, failed_read), 3),
            um::db::LoadResult::ReadError);
}

// All three texts convert to zero pattern bytes, and this surfaces as an exception out of Load
// rather than as a LoadResult.
TEST(KeywordSection, RecordWithoutBytesThrowsEmptyMask) {
  for (const char* text : {"*", "**", ""}) {
    rzk::test::ImageWriter writer;
    const uint16_t link = writer.AddSet({{1, 1}});
    rzk::test::AddKeyword(writer, "ok", link);
    rzk::test::AddKeyword(writer, text, link);
    KeywordDatabase db;
    try {
      db.Load(writer.Build());
      // Without this line a load that does not throw would skip the catch block and go unnoticed
      // here.
      ADD_FAILURE() << "no exception for '" << text << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "empty mask");
    }
    // The record before it stays.
    ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
    EXPECT_THAT(db.Match("ok"), ElementsAre("1/1 ok@0"));
  }
}

TEST(KeywordSection, FourVariantsFoldIntoOneEntry) {
  rzk::test::ImageWriter writer;
  std::vector<uint16_t> links;
  for (uint8_t i = 0; i < 4; ++i)
    links.push_back(writer.AddSet({{static_cast<uint8_t>(10 + i), 1}}));
  // Loaded from variant 3 down to 0, so the ascending order expected below comes from sorting and
  // not from the load order.
  rzk::test::AddKeyword(writer, "sport", links[3]);    // variant 3
  rzk::test::AddKeyword(writer, "*sport", links[2]);   // variant 2
  rzk::test::AddKeyword(writer, "sport*", links[1]);   // variant 1
  rzk::test::AddKeyword(writer, "*sport*", links[0]);  // variant 0
  KeywordDatabase db;
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  // An entry is a header, the text length shifted left by 4 plus a bit per variant present,
  // followed by one set index per set bit, lowest variant first. Here 0x5F is length 5 with all
  // four bits, then sets 0 to 3.
  EXPECT_THAT(db.trie().outputs, ElementsAre(0x5Fu, 0u, 1u, 2u, 3u));
  EXPECT_THAT(db.Match("sport"),
              ElementsAre("10/1 *sport*@0", "11/1 sport*@0", "12/1 *sport@0", "13/1 sport@0"));
  // Letters stand on both sides of "sport" here, so only the variant open at both ends matches.
  EXPECT_THAT(db.Match("esports"), ElementsAre("10/1 *sport*@1"));
}

TEST(KeywordSection, RepeatedTextAndVariantKeepsTheFirstLoadedRecord) {
  // Five records of one text, two repeats among them, over two images: the
  // first loaded record of each variant keeps its set, nothing throws.
  rzk::test::ImageWriter first;
  rzk::test::AddKeyword(first, "spam", first.AddSet({{1, 1}}));
  rzk::test::AddKeyword(first, "*spam*", first.AddSet({{2, 2}}));
  rzk::test::AddKeyword(first, "spam", first.AddSet({{3, 3}}));
  rzk::test::ImageWriter second;
  rzk::test::AddKeyword(second, "spam", second.AddSet({{4, 4}}));
  rzk::test::AddKeyword(second, "*spam*", second.AddSet({{5, 5}}));
  KeywordDatabase db;
  ASSERT_EQ(db.Load(first.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Load(second.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  // Length 4 with bits 0 and 3: variant 0 is "*spam*" with set index 1, variant 3 is "spam" with
  // set index 0. The later records add neither entries nor indexes.
  EXPECT_THAT(db.trie().outputs, ElementsAre((4u << 4) | 0x9u, 1u, 0u));
  EXPECT_THAT(db.Match("spam"), ElementsAre("2/2 *spam*@0", "1/1 spam@0"));
  EXPECT_TRUE(db.database().committed());
}

TEST(KeywordSection, EscapedBytesAndOrder) {
  // U+0001 gets an escape map and orders by its byte among the others;
  // a prefix orders before its extensions.
  rzk::test::ImageWriter writer;
  const uint16_t link = writer.AddSet({{1, 1}});
  rzk::test::AddKeyword(writer, "b", link);
  rzk::test::AddKeyword(writer, "abc", link);
  rzk::test::AddKeywordUnits(writer, {'a', 0x0001}, link);
  rzk::test::AddKeyword(writer, "ab", link);
  KeywordDatabase db;
  ASSERT_EQ(db.Load(writer.Build()), um::db::LoadResult::Ok);
  ASSERT_EQ(db.Commit(), um::db::LoadResult::Ok);
  // Entries in order a\x01, ab, abc, b.
  EXPECT_THAT(db.trie().outputs, ElementsAre(0x28u, 0u, 0x28u, 0u, 0x38u, 0u, 0x18u, 0u));
  // The header 0x28 is length 2 with variant 3 only; 0x38 and 0x18 are lengths 3 and 1. "ab" has
  // an entry of its own but is not reported inside "abc", since without markers it needs a whole
  // word.
  EXPECT_THAT(db.Match(std::string("a\x01 abc", 6)), ElementsAre("1/1 a\x01@0", "1/1 abc@3"));
}

TEST(PatternList, EscapeMapAndLengthLimit) {
  um::db::LoadArena arena;
  um::db::PatternList list(arena);
  const uint32_t escaped[] = {'x', 1, 'y'};
  list.AppendKeyword(escaped, 3, 3);
  const auto& p = list.patterns().back();
  EXPECT_TRUE(p.escaped());
  // The stored data opens with the escape marker, yet length() still counts only the 3 text bytes
  // and bytes() starts at the text itself, so bytes()[1] is the literal 1.
  EXPECT_EQ(p.data[0], 0xFF);
  EXPECT_EQ(p.length(), 3u);
  EXPECT_EQ(p.bytes()[1], 1);
  EXPECT_TRUE(p.literal(1));

  // A length beyond the 28-bit field is refused before anything is read.
  try {
    // The array has three elements, so reading it at the claimed length would run far out of
    // bounds; the check has to come first. The largest length that fits in 28 bits is 268435455,
    // one less than this.
    list.AppendKeyword(escaped, size_t{1} << 28, 3);
    ADD_FAILURE() << "no exception";
  } catch (const um::db::Error& e) {
    EXPECT_EQ(e.code, um::db::ErrorCode::BadData);
  }
  EXPECT_THROW(list.AppendKeyword(escaped, 0, 3), std::invalid_argument);
  // Neither refused append leaves a partial pattern behind.
  EXPECT_EQ(list.patterns().size(), 1u);
}

TEST(PatternList, LessOrdersBytesThenPrefixThenVariant) {
  um::db::LoadArena arena;
  um::db::PatternList list(arena);
  // The vector dies when the lambda returns, while the patterns are compared later, so the list
  // must hold its own copy of the bytes. Indexes into p below follow the order of these calls.
  auto add = [&](const std::string& s, uint32_t variant) {
    const std::vector<uint32_t> b = Bytes(s);
    list.AppendKeyword(b.data(), b.size(), variant);
  };
  add("b", 3);
  add("abc", 3);
  add("ab", 3);
  add("ab", 0);
  add("\xE9", 3);  // unsigned byte order: after ASCII
  const auto& p = list.patterns();
  using um::db::PatternList;
  EXPECT_TRUE(PatternList::Less(p[3], p[2]));  // ab/0 before ab/3
  EXPECT_TRUE(PatternList::Less(p[2], p[1]));  // ab before abc
  EXPECT_TRUE(PatternList::Less(p[1], p[0]));  // abc before b
  EXPECT_TRUE(PatternList::Less(p[0], p[4]));
  // Less must be a strict order: a pattern never sorts before itself.
  EXPECT_FALSE(PatternList::Less(p[2], p[2]));
  // SameText ignores the variant, which is all that differs between these two; Less still tells
  // them apart.
  EXPECT_TRUE(PatternList::SameText(p[2], p[3]));
}

}  // namespace
