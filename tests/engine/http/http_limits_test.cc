// The detector's PCRE limits and its bounds on outside input: pathological
// headers and bodies end with a sound answer.

#include <gtest/gtest.h>

#include <string>

#include "engine/detector/http_detector.h"
#include "engine/detector/http_patterns.h"
#include "tests/engine/http/http_detector_test_util.h"

namespace http_test {
namespace {

using tarnex::tcx::HTTPDetector;
using tarnex::tcx::HttpPattern;
using tarnex::tcx::HttpPatternSet;

// Names a textual type without a charset, so the header alone does not settle the charset and the
// detector has to look at the body. It ends in "\r\n" as Header() requires.
const std::string kTextHtml = "Content-Type: text/html\r\n";

// A null handle would mean that the pattern is not available for matching. The second half checks
// a separate table, the plain content type prefixes, where the null at index 2 follows the two
// entries.
TEST(HttpPatterns, AllFiveCompile) {
  const HttpPatternSet& set = HttpPatternSet::instance();
  for (int i = 0; i < 5; ++i) EXPECT_NE(set.handle(HttpPattern(i)), nullptr) << i;
  EXPECT_STREQ(tarnex::tcx::httpPatterns[0], "text/");
  EXPECT_STREQ(tarnex::tcx::httpPatterns[1], "application/");
  EXPECT_EQ(tarnex::tcx::httpPatterns[2], nullptr);
}

// Checks that each enum value selects the expression its name promises, by using the group counts
// and offsets that tell the expressions apart. A reordered pattern table would still compile but
// fail here.
TEST(HttpPatterns, HandlesFollowThePatternOrder) {
  const HttpPatternSet& set = HttpPatternSet::instance();
  int offsets[tarnex::tcx::kPcreOffsetCount];
  const std::string header = "Content-Type: a/b\r\nContent-Length: 3\r\n";
  // PCRE returns the highest group that matched plus one, so 4 means the groups go up to number 3.
  EXPECT_EQ(set.match(HttpPattern::kContentType, header.data(), header.size(), 0, 0, offsets), 4);
  EXPECT_EQ(set.match(HttpPattern::kContentLength, header.data(), header.size(), 0, 0, offsets),
            2);
  // offsets[2] is where group 1 starts. The first line takes 19 bytes with its line end and
  // "Content-Length: " another 16, so the digit stands at 35.
  EXPECT_EQ(offsets[2], 35);
  const std::string comment = "x<!-- a --> b -->";
  // A result of 1 means the whole match was found and no groups were set. offsets[1] is then its
  // exclusive end; a greedy match would run on to 17.
  EXPECT_EQ(set.match(HttpPattern::kComment, comment.data(), comment.size(), 0, 0, offsets), 1);
  EXPECT_EQ(offsets[1], 11);  // ungreedy: the first "-->"
}

// Each match carries a recursion limit of 500: a pattern whose recursion
// grows with the subject fails with the limit instead of exhausting the
// stack, and matches below it.
TEST(HttpPatterns, RecursionLimitIsPassedWithEveryMatch) {
  const char* error = nullptr;
  int errorOffset = 0;
  // The alternation inside a repeated group makes PCRE recurse for the repetitions, so the depth
  // follows the length of the subject. The expression is compiled here because the test needs that
  // property, and the test has to free it.
  pcre* deep = pcre_compile("(?:a|b)*c", 0, &error, &errorOffset, nullptr);
  ASSERT_NE(deep, nullptr);
  int offsets[tarnex::tcx::kPcreOffsetCount];
  // 100 repetitions stay under the limit of 500, so the match succeeds with only the whole match
  // set. The 100000 below exceed it although the text would match.
  const std::string shallow = std::string(100, 'a') + "c";
  EXPECT_EQ(tarnex::tcx::MatchWithLimits(deep, shallow.data(), shallow.size(), 0, 0, offsets), 1);
  const std::string pathological = std::string(100000, 'a') + "c";
  EXPECT_EQ(tarnex::tcx::MatchWithLimits(deep, pathological.data(), pathological.size(), 0, 0,
                                         offsets),
            PCRE_ERROR_RECURSIONLIMIT);
  pcre_free(deep);
}

TEST(HttpPatterns, MatchLimitIsPassedWithEveryMatch) {
  // "charset=" repeated inside one open meta tag: the backtracking of the
  // content-first pattern runs into the match limit.
  std::string body = "<meta content=";
  // The 2000 copies add 16000 bytes to the 14 of the opening, and no ">" follows, so the tag stays
  // open.
  for (int i = 0; i < 2000; ++i) body += "charset=";
  int offsets[tarnex::tcx::kPcreOffsetCount];
  // Expecting the limit's own error code, not PCRE_ERROR_NOMATCH, shows that the limit ended the
  // search and that the pattern had not simply run out of possibilities.
  EXPECT_EQ(HttpPatternSet::instance().match(HttpPattern::kMetaContentFirst, body.data(),
                                             body.size(), 0, 0, offsets),
            PCRE_ERROR_MATCHLIMIT);
}

// Covers a null pattern, a negative argument and a length of 2147483648, one more than a 32-bit
// int holds. The subject has just one byte, so the length must be refused before the text is read.
// Callers get the ordinary no-match code and need no extra branch.
TEST(HttpPatterns, OddArgumentsFailLikeNoMatch) {
  int offsets[tarnex::tcx::kPcreOffsetCount];
  EXPECT_EQ(tarnex::tcx::MatchWithLimits(nullptr, "x", 1, 0, 0, offsets), PCRE_ERROR_NOMATCH);
  const pcre* code = HttpPatternSet::instance().handle(HttpPattern::kComment);
  EXPECT_EQ(tarnex::tcx::MatchWithLimits(code, "x", 1, -1, 0, offsets), PCRE_ERROR_NOMATCH);
  EXPECT_EQ(tarnex::tcx::MatchWithLimits(code, "x", std::size_t(1) << 31, 0, 0, offsets),
            PCRE_ERROR_NOMATCH);
}

// Sends the subject of the match limit test through the whole detector: a failed pattern must
// count as "no charset in the page", not as an error of the stream.
TEST(HttpDetectorLimits, PathologicalMetaTagFallsBack) {
  DetectorRig rig;
  // With ICU scripted to find nothing, the charset can come only from the header, the page or a
  // fallback, so the result shows how the tag was treated.
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  std::string page = "<meta content=";
  for (int i = 0; i < 2000; ++i) page += "charset=";
  // TCX_FALSE means the detector wants more input. It also holds after the large page, as the tag
  // is still open, and the ">" then brings the decision.
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  ASSERT_EQ(rig.Feed(page), TCX_FALSE);
  EXPECT_EQ(rig.Feed(">"), TCX_OK);
  EXPECT_EQ(rig.Charset(), "utf-8");
}

TEST(HttpDetectorLimits, MetaTagsAreReadUpToTheirSizeLimit) {
  // The second padding equals the limit by itself, so with the text around it the tag is surely
  // longer. Both values are std::size_t because the braced list needs a single type.
  for (std::size_t padding : {std::size_t(100), HTTPDetector::kMaxMetaTagSize}) {
    DetectorRig rig;
    rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
    ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
    const std::string tag = "<meta http-equiv=Content-Type content='text/html;" +
                            std::string(padding, ' ') + "charset=koi8-r'>";
    ASSERT_EQ(rig.Feed("<html>" + tag), TCX_FALSE);
    EXPECT_EQ(rig.Finish(), TCX_OK);
    // The short tag supplies koi8-r. The long one is passed over and the configured default
    // charset remains.
    EXPECT_EQ(rig.Charset(), padding < HTTPDetector::kMaxMetaTagSize ? "koi8-r" : "utf-8");
  }
}

// "X-Content-Type-Options" contains the wanted name, so each such line uses up one attempt. After
// 15 of them the real line is the 16th and its charset settles the answer at once; after 16 it is
// the 17th and is not read, so the detector waits for the body.
TEST(HttpDetectorLimits, RepeatedHeaderNamesAreReadSixteenTimes) {
  for (int repeats : {15, 16}) {
    std::string lines;
    for (int i = 0; i < repeats; ++i) lines += "X-Content-Type-Options: nosniff\r\n";
    DetectorRig rig;
    EXPECT_EQ(rig.Feed(Header(lines + "Content-Type: text/html; charset=utf-8\r\n")),
              repeats < 16 ? TCX_OK : TCX_FALSE);
  }
}

TEST(HttpDetectorLimits, LongBlankRunsInTheHeader) {
  // The fields after the line are what the detector reports once the header is in, before body
  // data arrives. An image type finishes with TCX_OK and an empty charset, since only textual
  // types wait for one.
  struct Case {
    std::string line;
    TCX_ERROR result;
    const char* contentType;
    const char* charset;
  } cases[] = {
      // No match, but the pattern's blank repeats would backtrack for ages.
      {"Content-Type:" + std::string(20000, ' ') + "x y\r\n", TCX_FALSE, "", ""},
      {"Content-Type:" + std::string(20000, '\t') + ";x\r\n", TCX_FALSE, "", ""},
      // Long runs that the pattern spans read the same.
      {"Content-Type:" + std::string(3000, ' ') + "text/html;" + std::string(3000, ' ') +
           "charset=utf-8\r\n",
       TCX_OK, "text/html", "utf-8"},
      {"Content-Type:" + std::string(5000, ' ') + "image/gif" + std::string(5000, ' ') + "\r\n",
       TCX_OK, "image/gif", ""},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps the type or charset of the previous header from leaking into
    // this one.
    DetectorRig rig;
    EXPECT_EQ(rig.Feed(Header(c.line)), c.result) << c.contentType;
    EXPECT_EQ(rig.ContentType(), c.contentType);
    EXPECT_EQ(rig.Charset(), c.charset);
  }
}

TEST(HttpDetectorLimits, ManyOpenCommentsScanOnce) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  std::string page;
  // The openers put 6000 bytes in front of the tag. If each opener searched to the end of the page
  // for its "-->", the work would grow with the square of their number.
  for (int i = 0; i < 1500; ++i) page += "<!--";
  page += "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>";
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  ASSERT_EQ(rig.Feed(page), TCX_FALSE);
  EXPECT_EQ(rig.Finish(), TCX_OK);
  EXPECT_EQ(rig.Charset(), "koi8-r");  // no "-->": no comment hides the tag

  // The same page with one "-->" at the end: the first opener pairs with it, and everything
  // between them, the tag included, is comment. The charset expected here differs from the
  // configured default utf-8.
  DetectorRig closed;
  closed.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(closed.Feed(Header(kTextHtml)), TCX_FALSE);
  ASSERT_EQ(closed.Feed(page + "-->"), TCX_FALSE);
  EXPECT_EQ(closed.Finish(), TCX_OK);
  EXPECT_EQ(closed.Charset(), "iso-8859-1");  // the tag is inside the comment
}

TEST(HttpDetectorLimits, OversizedHeaderCountsAsComplete) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  // No blank line is appended, so the end of the header is not found and only the size can end it.
  // The loop adds 22 bytes at a time and stops just past the limit.
  std::string header = "HTTP/1.1 200 OK\r\n" + kTextHtml;
  while (header.size() <= HTTPDetector::kMaxHeaderSize) header += "X-Filler: 0123456789\r\n";
  EXPECT_EQ(rig.Feed(header), TCX_FALSE);  // textual, no charset yet
  // The text contains the limit as a number, so a change to kMaxHeaderSize or to the wording has
  // to be made here too.
  EXPECT_TRUE(rig.tracer->Has("http detector : header exceeds [16384] bytes, taking what was "
                              "collected as the header"));
  EXPECT_EQ(rig.ContentType(), "text/html");
  // What follows is body.
  EXPECT_EQ(rig.Feed("\xEF\xBB\xBF<html>"), TCX_OK);
  // The default charset is also utf-8, but the chunk is far below the size threshold, so the
  // TCX_OK above shows that the byte order mark decided.
  EXPECT_EQ(rig.Charset(), "utf-8");
  std::string content;
  // The collected content starts with the body and keeps the byte order mark; no filler lines from
  // the header are in it.
  EXPECT_EQ(rig.detector.takeContent(&content), TCX_OK);
  EXPECT_EQ(content, "\xEF\xBB\xBF<html>");
}

// The blank line is present here, unlike in the oversized header test, so the header ends where it
// should and "<html>" counts as body. Only the reading of header lines is bounded, and 40000
// filler bytes push Content-Type beyond that bound.
TEST(HttpDetectorLimits, HeaderEndFoundInALargeChunk) {
  DetectorRig rig;
  const std::string header =
      Header("X-Big: " + std::string(40000, 'b') + "\r\nContent-Type: text/html; charset=utf-8\r\n");
  EXPECT_EQ(rig.Feed(header + "<html>"), TCX_FALSE);  // the line lies past what is read
  EXPECT_EQ(rig.ContentType(), "");
  std::string content;
  // The type stays empty after the header and is filled with the configured default once the next
  // body chunk is processed.
  ASSERT_EQ(rig.Feed("x"), TCX_FALSE);
  EXPECT_EQ(rig.ContentType(), "text/html");  // the default
}

TEST(HttpDetectorLimits, CollectedBodyIsCapped) {
  // With a threshold of 0 the amount of text does not trigger a decision, which leaves the cap as
  // the thing that ends collecting.
  DetectorRig rig(kHttp11, 0);  // no size threshold
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  const std::string chunk(64 * 1024, 'x');
  std::size_t collected = 0;
  TCX_ERROR result = TCX_FALSE;
  while (result == TCX_FALSE) {
    result = rig.Feed(chunk);
    collected += chunk.size();
    // Ends the loop at the first chunk past the cap, so a detector that kept asking for data would
    // fail the test and not hang it.
    ASSERT_LE(collected, HTTPDetector::kMaxContentSize);
  }
  EXPECT_EQ(result, TCX_OK);
  // Equality requires the cap to be a multiple of the 64 KiB chunk. The header was fed before
  // counting began and is not part of the sum.
  EXPECT_EQ(collected, HTTPDetector::kMaxContentSize);
  EXPECT_EQ(rig.Charset(), "utf-8");
}

TEST(HttpDetectorLimits, MetaTagPastTheScanIsNotRead) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  // The blanks fill the scanned range exactly, so the tag that follows begins at the first byte
  // outside it. Were it read, the charset would be koi8-r.
  ASSERT_EQ(rig.Feed(std::string(HTTPDetector::kMaxMetaScanSize, ' ')), TCX_FALSE);
  EXPECT_EQ(rig.Feed("<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>"),
            TCX_OK);
  EXPECT_EQ(rig.Charset(), "utf-8");
}

}  // namespace
}  // namespace http_test
