// Loading legacy mask sections: the mask language, the host-only rule, the
// patterns each mask becomes, and what a failing section leaves behind.

#include <sys/mman.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/url_database/legacy_mask_fixture.h"
#include "url_database/errors.h"
#include "url_database/mask/legacy/mask_symbols.h"
#include "url_database/trace.h"

namespace rzk::test {
namespace {

using um::db::mask::kAnyByte;
using um::db::mask::kAnyRun;
using um::db::mask::Symbol;

// Feeds small mask texts to the parser, the host-only test and a fresh Engine, then compares what
// they leave behind. The language tests call the parser directly. The others load sections or add
// symbol sequences, and read the state back through mask ids, texts, flags, records and set
// indexes. Ids count up across sections loaded into one engine, so texts, patterns and set indexes
// must all stay in step with them, also after a load that throws. Records are inspected in the
// load phase; the set indexes by id are read after Commit.
std::vector<Symbol> Parse(const std::string& mask) {
  std::vector<Symbol> symbols;
  const auto* p = reinterpret_cast<const uint8_t*>(mask.data());
  um::db::mask::ParseMask(p, p + mask.size(), &symbols);
  return symbols;
}

TEST(LegacyMaskLanguage, NormalisesWildcardsAndEscapes) {
  const Symbol a = 'a', b = 'b';
  struct Case {
    const char* mask;
    std::vector<Symbol> symbols;
  } cases[] = {
      {"a**b", {a, kAnyRun, b}},
      {"a***b", {a, kAnyRun, b}},
      {"a*?b", {a, kAnyByte, kAnyRun, b}},
      {"*??", {kAnyByte, kAnyByte, kAnyRun}},
      {"a\\*b", {a, '*', b}},
      {"a\\\\", {a, '\\'}},
      {"a\\", {a, '\\'}},
      {"\\?", {'?'}},
      {"A%2E", {'A', '%', '2', 'E'}},  // no case folding, no percent decoding
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.mask), c.symbols) << c.mask;
}

// The rule works on parsed symbols, not on the text. An escaped slash is still a slash and rules
// out "a\/b.c.d", while the escaped star in "a.b.c\*" is an ordinary byte and leaves the mask
// host-only.
TEST(LegacyMaskLanguage, HostOnlyRule) {
  struct Case {
    const char* mask;
    bool hostOnly;
  } cases[] = {
      {"a.b.c", true}, {"*.b.c", true},      {".b.c", true},     {"*.b.*", true},
      {"b.c", false},  {"a.b.c/x", false},   {"a?.b.c", false},  {"*.*.*.c", false},
      {"", false},     {"a\\/b.c.d", false}, {"a.b.c\\*", true},
  };
  for (const Case& c : cases) {
    const std::vector<Symbol> s = Parse(c.mask);
    EXPECT_EQ(um::db::mask::IsHostOnlyMask(s.data(), s.data() + s.size()), c.hostOnly) << c.mask;
  }
}

TEST(LegacyMaskPatterns, TableOfTypicalMasksAndEdgeCases) {
  struct Case {
    const char* mask;
    bool hostOnly;
    std::vector<std::string> patterns;
  } cases[] = {
      {"b.c/news", false, {"b.c/news/*", "b.c/news"}},
      {"a.b.c", true, {"a.b.c"}},
      {"*.b.c", true, {"*.b.c", "b.c"}},
      {"b.c", false, {"b.c", "b.c/*"}},
      {"b.*", false, {"b.*"}},
      {".b.c", true, {"b.c"}},
      {"*.b.c/a/", false, {"*.b.c/a/*", "*.b.c/a", "b.c/a", "b.c/a/*"}},
      {"/cgi", false, {"/cgi/*", "/cgi"}},
      // A host part ending in `*` adds no path pattern only after its host
      // pattern; with a path it keeps the path's patterns.
      {"*/x", false, {"*/x/*", "*/x"}},
      {"b*/x", false, {"b*/x/*", "b*/x"}},
      {"b*", false, {"b*"}},
      {".ab", false, {"ab", "ab/*"}},
      {".a", false, {".a", ".a/*"}},
      {"a\\/b.c.d", false, {"a/b.c.d/*", "a/b.c.d"}},
      {"b.c/", false, {"b.c", "b.c/*"}},
      {"b.c/*", false, {"b.c", "b.c/*"}},
      {"b.c/*/*", false, {"b.c", "b.c/*"}},
      {"b.c/a*/*", false, {"b.c/a*"}},
      {"b.c/a/*", false, {"b.c/a/*", "b.c/a"}},
      {"b.c//*", false, {"b.c//*", "b.c/"}},
      {"b.c/a*/", false, {"b.c/a*/"}},
      {"b.c/a*", false, {"b.c/a*"}},
      {"b.c/ab", false, {"b.c/ab/*", "b.c/ab"}},
      {"b.c/?", false, {"b.c/?/*", "b.c/?"}},
      {"*.b.c/x", false, {"*.b.c/x/*", "*.b.c/x", "b.c/x", "b.c/x/*"}},
  };
  for (const Case& c : cases) {
    // A new engine for each row keeps the mask id at 0, which the checks below rely on.
    Engine e;
    e.Load({c.mask});
    ASSERT_EQ(e.engine.maskCount(), 1u) << c.mask;
    EXPECT_EQ(e.engine.IsHostOnly(0), c.hostOnly) << c.mask;
    // The vectors compare in order, so a row fixes the order in which records are added as well as
    // their contents.
    EXPECT_EQ(e.Patterns()[0], c.patterns) << c.mask;
  }
}

// Ids follow a mask's position among the loaded masks, whether or not it yields a pattern: the
// first section takes 0 to 2 and the second starts at 3.
TEST(LegacyMaskLoad, EveryMaskGetsIdTextAndFlagEmptyOnesToo) {
  Engine e;
  e.Load({"a.b.c", "", "x\\*y"});
  e.Load({"*.d.e"});  // a further section continues the numbering
  ASSERT_EQ(e.engine.maskCount(), 4u);
  EXPECT_EQ(e.engine.MaskText(0), "a.b.c");
  EXPECT_EQ(e.engine.MaskText(1), "");
  EXPECT_EQ(e.engine.MaskText(2), "x\\*y");  // raw text, escape kept
  EXPECT_EQ(e.engine.MaskText(3), "*.d.e");
  EXPECT_TRUE(e.engine.IsHostOnly(0));
  EXPECT_FALSE(e.engine.IsHostOnly(1));
  EXPECT_TRUE(e.engine.IsHostOnly(3));
  auto patterns = e.Patterns();
  // The empty mask holds id 1 without any record. count() is used because operator[] would insert
  // the missing key.
  EXPECT_EQ(patterns.count(1), 0u);
  EXPECT_EQ(patterns[3], (std::vector<std::string>{"*.d.e", "d.e"}));
}

TEST(LegacyMaskLoad, BytesAfterTheDeclaredMasksAreIgnored) {
  Engine e;
  // The declared count of 1 ends the load after "a.b", although a second whole mask and an
  // unterminated tail follow in the section.
  e.LoadBytes(SectionBytes({"a.b", "c.d"}) + "junk", 1);
  EXPECT_EQ(e.engine.maskCount(), 1u);
}

// Stores a message as its level, a space and its text, so one string comparison checks both.
class CapturingLogger : public um::TraceLoggerI {
 public:
  void Write(const std::string& text, int32_t level) override {
    lines.push_back(std::to_string(level) + " " + text);
  }
  std::vector<std::string> lines;
};

TEST(LegacyMaskLoad, UnterminatedMaskIsBadDataAndKeepsEarlierMasks) {
  auto logger = boost::make_shared<CapturingLogger>();
  um::SetTraceLogger(logger);
  Engine e;
  try {
    // The explicit length of 11 is needed because the text holds NULs; without it the string would
    // stop after "a.b". The last three bytes have no NUL, so the third declared mask runs into the
    // section's end.
    e.LoadBytes(std::string("a.b\0c.d\0e.f", 11), 3);
    ADD_FAILURE() << "no error";
  } catch (const um::db::Error& error) {
    EXPECT_EQ(error.code, um::db::ErrorCode::BadData);
    EXPECT_STREQ(error.what(), "");
  }
  // The logger is global state, so it is taken out before the checks and later tests do not write
  // into it.
  um::SetTraceLogger({});
  // The leading 1 is the level, and mask 2 is counted from zero, so it names the third mask.
  // Comparing the whole vector also shows that just one line was written.
  EXPECT_EQ(logger->lines, std::vector<std::string>{"1 DB Load: Mask 2 is out of range!"});
  EXPECT_EQ(e.engine.maskCount(), 2u);
  EXPECT_EQ(e.engine.MaskText(1), "c.d");
  EXPECT_EQ(e.Patterns().size(), 2u);
  // The section buffer went back to the arena.
  EXPECT_EQ(e.arena.inUse().front(), nullptr);
}

TEST(LegacyMaskLoad, WithoutSinkTheFailureIsTheSame) {
  Engine e;
  EXPECT_THROW(e.LoadBytes("abc", 1), um::db::Error);
  EXPECT_EQ(e.engine.maskCount(), 0u);
}

TEST(LegacyMaskLoad, ReadFailuresAddNothing) {
  Engine e;
  um::db::Section section{0, 100, 2};  // beyond the file's 8 bytes
  try {
    e.engine.LoadMasks(section, rzk::test::MakeFile(SectionBytes({"a.b", "c.d"})), *e.slot);
    ADD_FAILURE() << "no error";
  } catch (const um::intl::FileIOError& error) {
    EXPECT_EQ(error.code, um::intl::FileIOErrorCode::ReadFailed);
  }
  rzk::test::FileFaults shortRead;
  shortRead.shortRead = 0;
  // Two masks of three bytes plus a NUL make 8, so the section now fits the file and the error
  // must come from the injected short read, not from the range.
  section.size = 8;
  try {
    e.engine.LoadMasks(section, rzk::test::MakeFile(SectionBytes({"a.b", "c.d"}), shortRead),
                       *e.slot);
    ADD_FAILURE() << "no error";
  } catch (const um::intl::FileIOError& error) {
    EXPECT_EQ(error.code, um::intl::FileIOErrorCode::ShortRead);
  }
  EXPECT_EQ(e.engine.maskCount(), 0u);
  EXPECT_TRUE(e.data().records.empty());
}

// A section read through a window smaller than itself (down to one byte,
// smaller than its masks) loads what one whole read does, and gives its
// window back; a mask without a NUL before the section's end is out of
// range whatever the window; a failing later read fails the load after the
// masks read before it.
TEST(LegacyMaskLoad, SectionReadThroughAWindowLoadsTheSame) {
  // The long mask has 300 + 6 = 306 bytes before its NUL. The windows 305 and 306 therefore end
  // one byte short of its text and exactly at its end, both without the NUL, which is where a
  // carry-over between reads would go wrong.
  const std::vector<std::string> masks = {
      "a.b.c", "", "x\\*y/long/path/*", std::string(300, 'q') + ".com/*", "*.d.e", "h", "\\"};
  const std::string bytes = SectionBytes(masks);
  const um::db::Section section{0, static_cast<uint32_t>(bytes.size()),
                                static_cast<uint32_t>(masks.size())};
  Engine whole;
  whole.Load(masks);
  for (const uint64_t window :
       {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{7}, uint64_t{64}, uint64_t{305},
        uint64_t{306}, uint64_t{bytes.size()}, uint64_t{1} << 20}) {
    Engine e;
    e.engine.LoadSectionThrough(section, *rzk::test::MakeFile(bytes), e.data(), nullptr, window);
    ASSERT_EQ(e.engine.maskCount(), whole.engine.maskCount()) << window;
    for (uint32_t id = 0; id < e.engine.maskCount(); ++id) {
      EXPECT_EQ(e.engine.MaskText(id), whole.engine.MaskText(id)) << window;
      EXPECT_EQ(e.engine.IsHostOnly(id), whole.engine.IsHostOnly(id)) << window;
    }
    EXPECT_EQ(e.Patterns(), whole.Patterns()) << window;
    EXPECT_EQ(e.arena.inUse().front(), nullptr) << window;
  }

  const std::string unterminated("a.b\0c.d\0e.f", 11);
  // The first two masks are terminated and must survive for a window that splits them as well as
  // for one that holds all 11 bytes.
  for (const uint64_t window : {1, 2, 5, 100}) {
    Engine e;
    const um::db::Section three{0, 11, 3};
    EXPECT_THROW(e.engine.LoadSectionThrough(three, *rzk::test::MakeFile(unterminated), e.data(),
                                             nullptr, window),
                 um::db::Error)
        << window;
    EXPECT_EQ(e.engine.maskCount(), 2u) << window;
    EXPECT_EQ(e.arena.inUse().front(), nullptr) << window;
  }

  rzk::test::FileFaults secondReadFails;
  // Reads are counted from zero. With a window of 4 the first read brings "a.b" and its NUL, and
  // the second, which would bring "c.d", fails; hence the single mask below.
  secondReadFails.failRead = 1;
  Engine e;
  const um::db::Section two{0, 8, 2};
  try {
    e.engine.LoadSectionThrough(two,
                                *rzk::test::MakeFile(SectionBytes({"a.b", "c.d"}), secondReadFails),
                                e.data(), nullptr, 4);
    ADD_FAILURE() << "no error";
  } catch (const um::intl::FileIOError& error) {
    EXPECT_EQ(error.code, um::intl::FileIOErrorCode::ReadFailed);
  }
  EXPECT_EQ(e.engine.maskCount(), 1u);
  EXPECT_EQ(e.engine.MaskText(0), "a.b");
  EXPECT_EQ(e.arena.inUse().front(), nullptr);
}

TEST(LegacyMaskLoad, BlackMaskTakesTheSetOfItsLinkEmptyOrNot) {
  Engine e;
  // The empty mask in the middle must use up the index 3. Were it skipped, "c.d" would get 3
  // instead of 5.
  Links links({7, 3, 5});
  e.Load({"a.b", "", "c.d"}, &links);
  EXPECT_EQ(e.data().setIndexCount, 3u);
  EXPECT_EQ(e.data().setIndexLargest, 7u);
  e.Commit();
  const auto& indexes = e.engine.setIndexes();
  ASSERT_EQ(indexes.count(), 3u);
  EXPECT_EQ(indexes.Get(0), 7u);
  EXPECT_EQ(indexes.Get(1), 3u);
  EXPECT_EQ(indexes.Get(2), 5u);
}

// A section that fails part-way has queued exactly one index per mask that
// got an id, so the next section's masks read their own sets.
TEST(LegacyMaskLoad, FailedBlackSectionKeepsSetIndexesInStepWithIds) {
  Engine e;
  // There is a link for all three declared masks, but the third never gets an id, so its index 3
  // must not be queued. Otherwise "g.h", which takes id 2, would read 3 instead of 9.
  Links first({1, 2, 3});
  EXPECT_THROW(e.LoadBytes(std::string("a.b\0c.d\0e.f", 11), 3, &first), um::db::Error);
  EXPECT_EQ(e.engine.maskCount(), 2u);
  EXPECT_EQ(e.data().setIndexCount, 2u);
  Links second({9});
  e.Load({"g.h"}, &second);
  e.Commit();
  const auto& indexes = e.engine.setIndexes();
  ASSERT_EQ(indexes.count(), 3u);
  EXPECT_EQ(indexes.Get(0), 1u);
  EXPECT_EQ(indexes.Get(1), 2u);
  EXPECT_EQ(indexes.Get(2), 9u);  // mask 2 is g.h
}

TEST(LegacyMaskLoad, LowBytesAsLiteralsAreStoredEscaped) {
  Engine e;
  e.Load({std::string("a\x01*.b.c"), std::string("\x02?x")});
  const auto& records = e.data().records;
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) EXPECT_TRUE(r.escaped());
  // Patterns() would print a literal star as `\*`, so the bare `*` and `?` here show that the
  // wildcards are still told apart from the low bytes beside them.
  auto patterns = e.Patterns();
  EXPECT_EQ(patterns[0], (std::vector<std::string>{std::string("a\x01*.b.c")}));
  EXPECT_EQ(patterns[1],
            (std::vector<std::string>{std::string("\x02?x"), std::string("\x02?x/*")}));
}

// Escaped and plain sequences share one order: `*` < `?` < literals, the
// literals 0x01 and 0x02 above both wildcards.
TEST(LegacyMaskLoad, EscapedPatternsCompareByCode) {
  Engine e;
  e.Load({"*x", "?x", std::string("\x01x"), "ax", std::string("\x02x")});
  auto& r = e.data().records;  // the first record of each mask is its full pattern
  // Returns a copy of the first record with the id; for an id without records it falls back to the
  // first record of all.
  auto first = [&](uint32_t id) {
    for (const auto& rec : r) {
      if (rec.maskId == id) return rec;
    }
    return r.front();
  };
  using um::db::mask::ComparePatterns;
  // The four checks from here walk up one chain, `*`, `?`, 0x01, 0x02, 'a', which is why id 4
  // comes before id 3.
  EXPECT_EQ(ComparePatterns(first(0), first(1)), -1);
  EXPECT_EQ(ComparePatterns(first(1), first(2)), -1);
  EXPECT_EQ(ComparePatterns(first(2), first(4)), -1);
  EXPECT_EQ(ComparePatterns(first(4), first(3)), -1);
  EXPECT_EQ(ComparePatterns(first(3), first(2)), 1);
  EXPECT_EQ(ComparePatterns(first(2), first(2)), 0);
}

TEST(LegacyMaskLoad, AddPatternRefusesBadSequencesBeforeStoringAnything) {
  Engine e;
  auto& data = e.data();
  // Nine symbols make offset 8 a position inside the sequence, so the call below is refused for
  // the offset alone. Offset 7 is accepted further down.
  const Symbol s[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  try {
    data.AddPattern(s, s + 8, s + 9, s + 9, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "mask head offset range error");
  }
  try {
    data.AddPattern(s, s, s, s, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "empty mask");
  }
  EXPECT_NO_THROW(data.AddPattern(s, s + 7, s + 9, s + 9, 0));
  // The two records are the nine symbols and the variant that starts at offset 7, "hi". A total of
  // two also proves that the refused calls added nothing.
  EXPECT_EQ(data.records.size(), 2u);
}

// A mask with a host part and the default path stores one sequence: its
// host pattern (and head variant) read a prefix of the path pattern's
// symbols, escaped or not, with bitmaps of more than one byte.
TEST(LegacyMaskLoad, HostPatternSharesTheDefaultPathSequence) {
  struct Case {
    std::string mask;
    std::vector<std::string> patterns;
    bool escaped;
  } cases[] = {
      {"b.c", {"b.c", "b.c/*"}, false},
      {"*.bc", {"*.bc", "bc", "*.bc/*", "bc/*"}, false},
      {"\x01pq.tu\x02x", {"\x01pq.tu\x02x", "\x01pq.tu\x02x/*"}, true},
      {"*.\x02\x01qrstuvwx\x01",
       {"*.\x02\x01qrstuvwx\x01", "\x02\x01qrstuvwx\x01", "*.\x02\x01qrstuvwx\x01/*",
        "\x02\x01qrstuvwx\x01/*"},
       true},
  };
  for (const Case& c : cases) {
    Engine e;
    e.Load({c.mask});
    EXPECT_EQ(e.Patterns()[0], c.patterns) << c.mask;
    const auto& records = e.data().records;
    // The host patterns come first here, then the path patterns, each followed by its variant
    // without the head.
    ASSERT_EQ(records.size(), c.patterns.size()) << c.mask;
    for (const auto& r : records) {
      // Equal symbols for "*.bc" and "bc" mean that the variant does not start at a place of its
      // own: it shares the sequence and skips its head by an offset.
      EXPECT_EQ(r.symbols, records.front().symbols) << c.mask;
      EXPECT_EQ(r.escaped(), c.escaped) << c.mask;
    }
  }
}

TEST(LegacyMaskLoad, SharedSequenceRefusesBadHeadsBeforeStoringAnything) {
  Engine e;
  auto& data = e.data();
  const Symbol s[11] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', '/', kAnyRun};
  try {
    data.AddPrefixAndPattern(s, s + 8, s + 9, s + 11, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "mask head offset range error");
  }
  try {
    // Only the prefix is empty here; the full pattern still has eleven symbols. The call must fail
    // as a whole and not store the longer pattern alone.
    data.AddPrefixAndPattern(s, s, s, s + 11, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "empty mask");
  }
  EXPECT_TRUE(data.records.empty());
}

// A sequence longer than the 28-bit count is refused, not truncated into a
// shorter pattern. The symbols are never read, so an untouched mapping
// serves as the buffer.
TEST(LegacyMaskLoad, SequenceBeyondTheCountFieldIsBadData) {
  const size_t n = size_t{um::db::mask::kMaxPatternCount} + 1;
  // Reserving no swap and touching no page keeps this huge buffer almost free of cost. If the
  // length check came after a pass over the symbols, the test would read the whole mapping.
  void* map = mmap(nullptr, n * sizeof(Symbol), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  const Symbol* s = static_cast<const Symbol*>(map);
  Engine e;
  try {
    e.data().AddPattern(s, s, s + n, s + n, 0);
    ADD_FAILURE() << "no error";
  } catch (const um::db::Error& error) {
    EXPECT_EQ(error.code, um::db::ErrorCode::BadData);
  }
  // No record may point into the mapping, since it is released next while the engine still exists.
  EXPECT_TRUE(e.data().records.empty());
  munmap(map, n * sizeof(Symbol));
}

}  // namespace
}  // namespace rzk::test
