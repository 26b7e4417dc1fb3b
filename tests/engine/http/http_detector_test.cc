// HTTPDetector: header reading, the body's charset steps, finish, takeContent
// and settings.

#include "engine/detector/http_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/detector/bom_table.h"
#include "tests/engine/http/http_detector_test_util.h"

namespace http_test {
namespace {

using tarnex::tcx::HTTPDetector;
using tarnex::tcx::Wmc;

// Feeds HTTP responses to a detector in chunks and checks the content type and charset it settles
// on, and by which step. The header is read first; if it leaves the charset open, the body is
// tried for a byte order mark, then by the host's detector, then for a meta tag, and last the
// default is taken. TCX_FALSE from a chunk means undecided, TCX_OK decided, and finish forces a
// decision from what has arrived. The rig supplies settings, fakes and a tracer, whose last line
// often tells which step decided.
const std::string kTextHtml = "Content-Type: text/html\r\n";

// Header lines fed as one header-only chunk: result, content type, charset.
TEST(HttpDetectorHeader, ContentTypeLines) {
  struct Case {
    const char* name;
    std::string header;
    const char* chunkType;
    // TCX_OK needs a content type and, for textual types, a usable charset. So image/png is
    // decided without one, while text/plain is not.
    TCX_ERROR result;
    const char* contentType;
    // Expected in lower case, whatever the header wrote. An empty string means none was named or
    // the one named was dropped.
    const char* charset;
  } cases[] = {
      {"unquoted charset", Header("Content-Type: text/html; charset=UTF-8\r\n"), kHttp11, TCX_OK,
       "text/html", "utf-8"},
      {"quoted charset", Header("Content-Type: text/html; charset=\"windows-1251\"\r\n"), kHttp11,
       TCX_OK, "text/html", "windows-1251"},
      {"capitals and tabs", Header("CONTENT-TYPE:\tTEXT/HTML;\tCharSet=KOI8-R\r\n"), kHttp11,
       TCX_OK, "text/html", "koi8-r"},
      {"no blank before charset", Header("Content-type:text/html;charset=utf-8\r\n"), kHttp11,
       TCX_OK, "text/html", "utf-8"},
      {"application type", Header("Content-Type: application/json; charset=utf-8\r\n"), kHttp11,
       TCX_OK, "application/json", "utf-8"},
      {"iso-8859-1 dropped", Header("Content-Type: text/html; charset=ISO-8859-1\r\n"), kHttp11,
       TCX_FALSE, "text/html", ""},
      {"unknown charset dropped", Header("Content-Type: text/html; charset=x-unknown-set\r\n"),
       kHttp11, TCX_FALSE, "text/html", ""},
      {"textual without charset", Header("Content-Type: text/plain\r\n"), kHttp11, TCX_FALSE,
       "text/plain", ""},
      {"trailing semicolon", Header("Content-Type: text/html;\r\n"), kHttp11, TCX_FALSE,
       "text/html", ""},
      {"image type needs no charset", Header("Content-Type: image/png\r\n"), kHttp11, TCX_OK,
       "image/png", ""},
      {"other parameters do not match", Header("Content-Type: text/html; foo=bar\r\n"), kHttp11,
       TCX_FALSE, "", ""},
      {"no Content-Type", Header("Server: test\r\n"), kHttp11, TCX_FALSE, "", ""},
      {"line not ended yet", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8", kHttp11,
       TCX_FALSE, "", ""},
      {"HTTP/1.0 open header waits for Content-Length",
       "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n", kHttp10, TCX_FALSE, "image/png", ""},
      {"HTTP/1.0 with Content-Length",
       "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\n", kHttp10, TCX_OK,
       "image/png", ""},
      {"HTTP/1.0 header complete", Header("Content-Type: image/png\r\n", "HTTP/1.0 200 OK"),
       kHttp10, TCX_OK, "image/png", ""},
      {"HTTP/1.0 with charset, open header",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", kHttp10, TCX_FALSE,
       "text/html", "utf-8"},
  };
  for (const Case& c : cases) {
    // A fresh detector for each row, because a decided one ignores further input.
    DetectorRig rig(c.chunkType);
    EXPECT_EQ(rig.Feed(c.header), c.result) << c.name;
    EXPECT_EQ(rig.ContentType(), c.contentType) << c.name;
    EXPECT_EQ(rig.Charset(), c.charset) << c.name;
  }
}

TEST(HttpDetectorHeader, DecidedHeaderLeavesTheBodyAlone) {
  DetectorRig rig;
  ASSERT_EQ(rig.Feed(Header("Content-Type: text/html; charset=UTF-8\r\n") + "<html>body"), TCX_OK);
  // The header settled the charset, so the host's detector was not consulted even though body
  // bytes had arrived.
  EXPECT_EQ(rig.charsetDetector.failures().Calls(), 0u);
  EXPECT_EQ(rig.Feed("\xFF\xFE more"), TCX_OK);  // not collected, no mark read
  EXPECT_EQ(rig.Charset(), "utf-8");
  std::string content;
  EXPECT_EQ(rig.detector.takeContent(&content), TCX_OK);
  // Only the body bytes from the deciding chunk are held. Later chunks are not collected, so the
  // caller has to pass those on itself.
  EXPECT_EQ(content, "<html>body");
}

TEST(HttpDetectorHeader, CharsetIsCheckedWithTheFactory) {
  DetectorRig rig;
  rig.factory.Refuse("windows-1251");
  EXPECT_EQ(rig.Feed(Header("Content-Type: text/html; charset=windows-1251\r\n")), TCX_FALSE);
  EXPECT_EQ(rig.Charset(), "");
  const auto requests = rig.factory.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The check asks for a converter from the charset to itself, just to learn whether the factory
  // knows the name.
  EXPECT_EQ(requests[0], std::make_pair(std::string("windows-1251"), std::string("windows-1251")));
  // The converter made for the check must not be kept.
  EXPECT_EQ(rig.factory.LiveConverters(), 0);
}

TEST(HttpDetectorHeader, HeaderInSmallChunks) {
  // Decided once the Content-Type line's CR LF is in, before the header ends.
  const std::string header = Header("Server: x\r\nContent-Type: text/html; charset=koi8-r\r\n");
  // "koi8-r" has six characters, so adding 7 gives the index of the line feed. That byte completes
  // the line and is the first to answer TCX_OK.
  const std::size_t lineEnd = header.find("koi8-r\r\n") + 7;
  DetectorRig rig;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The bytes after the decision, including the header's closing blank line, keep answering
    // TCX_OK.
    ASSERT_EQ(rig.Feed(header.substr(i, 1)), i < lineEnd ? TCX_FALSE : TCX_OK) << i;
  }
  EXPECT_EQ(rig.Charset(), "koi8-r");
}

TEST(HttpDetectorHeader, ContentLengthAndItsOffset) {
  DetectorRig rig(kHttp10);
  EXPECT_EQ(rig.Number(tarnex::tcx::WMC_CONTENT_LENGTH), 0u);
  EXPECT_EQ(rig.Number(tarnex::tcx::WMC_CONTENT_LENGTH_OFFSET), 0u);
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Length:  1234\r\n" + kTextHtml + "\r\n";
  // Both lines are read, but a textual type without charset leaves the response undecided.
  EXPECT_EQ(rig.Feed(header), TCX_FALSE);
  EXPECT_EQ(rig.Number(tarnex::tcx::WMC_CONTENT_LENGTH), 1234u);
  // The offset counts from the start of the response to the first digit: 17 for the status line,
  // 15 for the name with its colon and 2 blanks make 34.
  EXPECT_EQ(rig.Number(tarnex::tcx::WMC_CONTENT_LENGTH_OFFSET), header.find("1234"));
  EXPECT_TRUE(rig.tracer->Has("http detector : content length [1234] value offset [34]"));

  DetectorRig bad;
  bad.Feed(Header("Content-Length: abc\r\n" + kTextHtml));
  EXPECT_EQ(bad.Number(tarnex::tcx::WMC_CONTENT_LENGTH), 0u);
  // A value that is no number gives length 0, yet its offset is still recorded: 17 + 16 = 33.
  EXPECT_EQ(bad.Number(tarnex::tcx::WMC_CONTENT_LENGTH_OFFSET), 33u);
}

TEST(HttpDetectorHeader, TracesOfAHeaderChunk) {
  DetectorRig rig;
  const std::string header = Header("Content-Type: text/html\r\nContent-Length: 10\r\n");
  EXPECT_EQ(rig.Feed(header), TCX_FALSE);
  const std::vector<rzk::test::EngineTraceLine> expected = {
      {800, "http detector : size of collected header chunks is [" +
                std::to_string(header.size()) + "] bytes"},
      {800, "http detector : detected the beginning of content data"},
      {800, "http detector : content type [text/html]"},
      {800, "http detector : content length [10] value offset [58]"},
  };
  EXPECT_EQ(rig.tracer->Lines(), expected);
}

TEST(HttpDetectorHeader, NoTracerNoTraces) {
  rzk::test::icu::TcxCharsetDetector charsetDetector;
  rzk::test::icu::TcxConverterFactory factory;
  HTTPDetector detector(ml::SharedTracer(), &charsetDetector, &factory);
  const std::string header = Header("Content-Type: text/html; charset=utf-8\r\n");
  // With an empty tracer, the decision must come out the same as with one.
  EXPECT_EQ(detector.processChunk(header.data(), std::uint32_t(header.size())), TCX_OK);
}

TEST(HttpDetectorHeader, MissingContentTypeTakesTheDefault) {
  DetectorRig rig;
  ASSERT_EQ(rig.Feed(Header("Server: x\r\n")), TCX_FALSE);
  // The end of the header alone does not bring in the default type; that waits for the next chunk.
  EXPECT_EQ(rig.ContentType(), "");
  // One chunk settles both: the default fills in the type and the mark gives the charset.
  EXPECT_EQ(rig.Feed("\xEF\xBB\xBFhello"), TCX_OK);
  EXPECT_EQ(rig.ContentType(), "text/html");
  EXPECT_EQ(rig.Charset(), "utf-8");
  EXPECT_TRUE(rig.tracer->Has(
      "http detector : cannot detect content type as bad HTTP headers use default [text/html]"));
}

// A charset without a type: the default type decides at the next chunk,
// which goes with the collected body.
TEST(HttpDetectorHeader, DefaultTypeDecidesWithTheChunk) {
  // The empty variant has no body bytes in the header chunk, the other has three, so the deciding
  // chunk is joined to an existing body in one case and starts it in the other.
  for (const std::string& early : {std::string("<ht"), std::string()}) {
    DetectorRig rig;
    ASSERT_EQ(rig.Feed(Header("Content-Type: ;charset=koi8-r\r\n") + early), TCX_FALSE);
    EXPECT_EQ(rig.ContentType(), "");
    EXPECT_EQ(rig.Charset(), "koi8-r");
    // "<ht" and "ml>" add up to the same "<html>" as the single chunk.
    const std::string chunk = early.empty() ? "<html>" : "ml>";
    EXPECT_EQ(rig.Feed(chunk), TCX_OK);
    EXPECT_EQ(rig.ContentType(), "text/html");
    std::string content;
    EXPECT_EQ(rig.detector.takeContent(&content), TCX_OK);
    EXPECT_EQ(content, "<html>");
    EXPECT_EQ(rig.detector.takeContent(&content), TCX_FALSE);
  }
}

TEST(HttpDetectorHeader, NullOrEmptyChunksAreRefused) {
  DetectorRig rig;
  EXPECT_EQ(rig.detector.processChunk(nullptr, 5), TCX_INVALID_ARG);
  EXPECT_EQ(rig.detector.processChunk("x", 0), TCX_INVALID_ARG);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  EXPECT_EQ(rig.detector.processChunk(nullptr, 0), TCX_INVALID_ARG);
  // Size, start of content and content type make three traces, so the refused calls before and
  // after added none.
  EXPECT_EQ(rig.tracer->Calls(), 3u);  // only the header chunk's traces
}

// ---------------------------------------------------------------------------
// Body

TEST(HttpDetectorBody, AllByteOrderMarks) {
  struct Case {
    std::string mark;
    const char* charset;
  } cases[] = {
      {std::string("\xFF\xFE\x00\x00", 4), "utf-32le"},
      {std::string("\x00\x00\xFE\xFF", 4), "utf-32be"},
      {std::string("\xFF\xFE\x41\x00", 4), "utf-16le"},
      {"\xFE\xFF", "utf-16be"},
      {"\xEF\xBB\xBF", "utf-8"},
      {"+/v8", "utf-7"},
      {"+/v9", "utf-7"},
      {"+/v+", "utf-7"},
      {"+/v/", "utf-7"},
      {"\xF7\x64\x4C", "utf-1"},
      {"\xDD\x73\x66\x73", "utf-ebcdic"},
      {"\x0E\xFE\xFF", "scsu"},
  };
  int rows = 0;
  while (tarnex::tcx::bomTable[rows].length != 0) ++rows;
  // The table ends with a row of length 0. The count ties it to the cases above, so a mark added
  // to the table without a case here is noticed.
  EXPECT_EQ(rows, 12);
  for (const Case& c : cases) {
    DetectorRig rig;
    // With the host's detector failing, the charset can come only from the mark.
    rig.charsetDetector.failures().FailAlways(TCX_FAILED);
    ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
    // UTF-16LE and UTF-32LE begin with the same two bytes, and the two zero bytes after them
    // decide. So the longer mark has to win where both fit.
    EXPECT_EQ(rig.Feed(c.mark + "abc"), TCX_OK) << c.charset;
    EXPECT_EQ(rig.Charset(), c.charset);
    EXPECT_TRUE(rig.tracer->Has(std::string("http detector : bom method charset [") + c.charset +
                                "]"));
    // The mark is looked for first, and finding it skips the host's detector.
    EXPECT_EQ(rig.charsetDetector.failures().Calls(), 0u);
  }
}

TEST(HttpDetectorBody, ShortBodyMatchesNoLongerMark) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_FAILED);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  // The comparison must not read past the two bytes present to look for the longer mark.
  EXPECT_EQ(rig.Feed("\xFF\xFE"), TCX_OK);  // two bytes: UTF-16LE, not UTF-32LE
  EXPECT_EQ(rig.Charset(), "utf-16le");
}

TEST(HttpDetectorBody, HostDetectionThreshold) {
  struct Case {
    // Signed in the answer but compared as unsigned: -1 turns into 4294967295 and passes any
    // threshold.
    std::int32_t confidence;
    const char* name;
    // The lowest confidence accepted: 60 passes at 60, 59 does not, and 0 lets everything through
    // except the banned name.
    std::uint32_t threshold;
    TCX_ERROR result;
    const char* charset;
  } cases[] = {
      {100, "ISO-8859-1", 60, TCX_FALSE, ""},
      {60, "UTF-8", 60, TCX_OK, "utf-8"},
      {59, "UTF-8", 60, TCX_FALSE, ""},
      {100, "iso-8859-1", 60, TCX_OK, "iso-8859-1"},  // only the exact name is banned
      {10, "windows-1251", 0, TCX_OK, "windows-1251"},
      {-1, "KOI8-R", 60, TCX_OK, "koi8-r"},  // compared as unsigned
  };
  for (const Case& c : cases) {
    DetectorRig rig(kHttp11, 1024, c.threshold);
    rig.charsetDetector.AnswerWith({c.confidence, c.name, ""});
    ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
    EXPECT_EQ(rig.Feed("<html>plain text</html>"), c.result) << c.name << " " << c.confidence;
    EXPECT_EQ(rig.Charset(), c.charset) << c.name;
    // The trace repeats the name as the detector gave it, while the accepted charset is stored in
    // lower case.
    const std::string answered = std::string("http detector : auto detection charset [") + c.name +
                                 "] of weight [" + std::to_string(c.confidence) + "]";
    EXPECT_TRUE(rig.tracer->Has(answered)) << answered;
    const std::string refused = "http detector : auto detection cannot accept as threshold is [" +
                                std::to_string(c.threshold) + "] and [ISO-8859-1] is banned";
    // The same message serves both reasons for refusal, too low a confidence and the banned name,
    // and it must be absent when the answer was taken.
    EXPECT_EQ(rig.tracer->Has(refused), c.result != TCX_OK) << c.name;
  }
}

TEST(HttpDetectorBody, IcuFindsWindows1251) {
  DetectorRig rig;
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  // No answer is scripted here, so the text itself must be recognised with enough confidence.
  EXPECT_EQ(rig.Feed("<html><body>" + RussianText1251() + "</body></html>"), TCX_OK);
  EXPECT_EQ(rig.Charset(), "windows-1251");
}

TEST(HttpDetectorBody, FailingHostDetectorGivesWay) {
  // A real failure and a plain "no match" are treated alike: the chunk stays undecided and the
  // error does not reach the caller.
  for (TCX_ERROR failure : {TCX_FAILED, TCX_NO_MATCH}) {
    DetectorRig rig;
    rig.charsetDetector.failures().FailAlways(failure);
    ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
    EXPECT_EQ(rig.Feed("<html>"), TCX_FALSE);
    // The failed attempt leaves no trace of its own, so the size of the collected body is still
    // the last line.
    EXPECT_EQ(rig.tracer->Lines().back().text,
              "http detector : size of collected content chunks is [6] bytes");
  }
}

// Body chunks after a header without charset, with a host detector that
// never answers: the second chunk forces the decision.
struct MetaCase {
  const char* name;
  std::string page;
  // "utf-8" stands for the configured default, since no page here names it in a tag.
  const char* charset;
};

// The rows fix an order of search. Tags with http-equiv first are tried before those with content
// first, wherever they stand in the page. Inside either group a commented tag or iso-8859-1 is
// passed over for a better one, but if nothing better turns up the result is iso-8859-1. An
// unknown charset or no match leads to the default.
const MetaCase kMetaCases[] = {
    {"http-equiv first",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
     "windows-1251"},
    {"content first", "<META CONTENT='text/html; charset=KOI8-R' HTTP-EQUIV='Content-Type' />",
     "koi8-r"},
    {"first outside a comment wins",
     "<!-- <meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"> -->"
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
     "windows-1251"},
    {"only iso-8859-1", "<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">",
     "iso-8859-1"},
    {"only inside a comment",
     "<!--<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">-->",
     "iso-8859-1"},
    {"iso-8859-1 skipped",
     "<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"
     "<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\">",
     "koi8-r"},
    {"http-equiv-first tags come before content-first ones",
     "<meta content='text/html; charset=koi8-r' http-equiv='Content-Type'>"
     "<meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>",
     "windows-1251"},
    {"charset attribute matches neither pattern", "<meta charset=\"windows-1251\">", "utf-8"},
    {"unknown charset falls back",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-unknown\">", "utf-8"},
    {"no meta tag", "<html><body>hello</body></html>", "utf-8"},
};

TEST(HttpDetectorBody, MetaTagOnTheForcedDecision) {
  for (const MetaCase& c : kMetaCases) {
    DetectorRig rig;
    rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
    ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
    // The 5000 blanks take this chunk well past the threshold of 1024, so size alone cannot be
    // what keeps it undecided.
    const std::string first = "<html><head>" + c.page + "</head>" + std::string(5000, ' ');
    EXPECT_EQ(rig.Feed(first), TCX_FALSE) << c.name;  // the first body chunk never forces
    EXPECT_EQ(rig.Charset(), "") << c.name;
    // Six more bytes are enough, because the threshold is compared with the whole collected body
    // and not with this chunk.
    EXPECT_EQ(rig.Feed("<body>"), TCX_OK) << c.name;
    EXPECT_EQ(rig.Charset(), c.charset) << c.name;
    const std::string forced =
        "http detector : added extra content data of [6] bytes which exceeded threshold";
    EXPECT_TRUE(rig.tracer->Has(forced)) << c.name;
    // Splits the rows by how they end: those falling back to the default trace the threshold, the
    // others the meta tag that was found.
    if (std::string(c.charset) == "utf-8") {
      EXPECT_EQ(rig.tracer->Lines().back().text,
                "http detector : cannot detect charset as content size threshold [1024] bytes "
                "use default [utf-8]")
          << c.name;
    } else {
      EXPECT_EQ(rig.tracer->Lines().back().text,
                std::string("http detector : meta tag charset [") + c.charset + "]")
          << c.name;
    }
  }
}

TEST(HttpDetectorBody, ThresholdCountsTheCollectedBody) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  EXPECT_EQ(rig.Feed(std::string(1000, 'a')), TCX_FALSE);
  // This is already the second body chunk, so only the size holds the decision back: 1000 + 23 is
  // one short of 1024.
  EXPECT_EQ(rig.Feed(std::string(23, 'a')), TCX_FALSE);  // 1023
  EXPECT_EQ(rig.Feed("a"), TCX_OK);                       // reaches 1024
  EXPECT_EQ(rig.Charset(), "utf-8");
}

TEST(HttpDetectorBody, BodyWithTheHeaderEndIsLookedAtNextChunk) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  // The literal is split after the mark because a hex escape takes in all following hex digits,
  // and "abc" would become part of it.
  ASSERT_EQ(rig.Feed(Header(kTextHtml) + "\xEF\xBB\xBF" "abc"), TCX_FALSE);
  EXPECT_EQ(rig.Feed("d"), TCX_OK);  // the mark is read with the next chunk
  EXPECT_EQ(rig.Charset(), "utf-8");
  std::string content;
  EXPECT_EQ(rig.detector.takeContent(&content), TCX_OK);
  // The mark stays in the content handed over; detection only reads it.
  EXPECT_EQ(content, "\xEF\xBB\xBF" "abcd");
}

TEST(HttpDetectorBody, ZeroThresholdNeverForces) {
  DetectorRig rig(kHttp11, 0);
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(rig.Feed(Header(kTextHtml)), TCX_FALSE);
  // Ten chunks of 4096 bytes are 40960 in all and still undecided, so a threshold of 0 means no
  // limit and not an immediate decision. Only finish would end this.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rig.Feed(std::string(4096, 'x')), TCX_FALSE);
}

// ---------------------------------------------------------------------------
// finish

TEST(HttpDetectorFinish, DecidesFromWhatItHas) {
  struct Case {
    const char* name;
    // Fed one by one beforehand; none of them may decide, or there would be nothing left for
    // finish to do.
    std::vector<std::string> chunks;
    // Passed to finish and examined like a chunk: it may complete the header, or hold the mark or
    // the meta tag that decides.
    std::string last;
    const char* contentType;
    const char* charset;
    // The last trace line, which separates rows with the same charset: the default for want of any
    // body reads differently from the default after a search.
    const char* trace;
  } cases[] = {
      {"header never ended", {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"}, "<html>",
       "text/html", "utf-8",
       "http detector : cannot detect charset as no HTTP content use default [utf-8]"},
      {"no Content-Type at all", {"HTTP/1.1 200 OK\r\n"}, "", "text/html", "utf-8",
       "http detector : cannot detect charset as no HTTP content use default [utf-8]"},
      {"meta tag at the end", {Header(kTextHtml), "<html>"},
       "<meta http-equiv=Content-Type content='text/html; charset=koi8-r'>", "text/html", "koi8-r",
       "http detector : meta tag charset [koi8-r]"},
      {"nothing found", {Header(kTextHtml), "<html>"}, "</html>", "text/html", "utf-8",
       "http detector : cannot detect charset use default [utf-8]"},
      {"header ends in the last chunk", {"HTTP/1.1 200 OK\r\n"},
       "Content-Type: text/plain; charset=koi8-r\r\n\r\nbody", "text/plain", "koi8-r",
       "http detector : content type [text/plain] charset [koi8-r]"},
      {"mark in the last chunk", {Header(kTextHtml)}, "\xFE\xFFx", "text/html", "utf-16be",
       "http detector : bom method charset [utf-16be]"},
  };
  for (const Case& c : cases) {
    DetectorRig rig;
    rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
    for (const std::string& chunk : c.chunks) ASSERT_EQ(rig.Feed(chunk), TCX_FALSE) << c.name;
    // Finish succeeds even where the header never ended, because the defaults fill what is open.
    EXPECT_EQ(rig.Finish(c.last), TCX_OK) << c.name;
    EXPECT_EQ(rig.ContentType(), c.contentType) << c.name;
    EXPECT_EQ(rig.Charset(), c.charset) << c.name;
    EXPECT_EQ(rig.tracer->Lines().back().text, c.trace) << c.name;
  }
}

TEST(HttpDetectorFinish, AfterTheDecisionTouchesNothing) {
  DetectorRig rig;
  ASSERT_EQ(rig.Feed(Header("Content-Type: text/html; charset=utf-8\r\n") + "abc"), TCX_OK);
  // Taken before finish, so an equal count afterwards shows that it did no further detection.
  const auto calls = rig.tracer->Calls();
  EXPECT_EQ(rig.Finish("more"), TCX_OK);
  EXPECT_EQ(rig.tracer->Calls(), calls);
  std::string content;
  rig.detector.takeContent(&content);
  // Data given to finish after the decision is not added, so "more" stays with the caller.
  EXPECT_EQ(content, "abc");
}

TEST(HttpDetectorFinish, AcceptsNullData) {
  DetectorRig rig;
  // A null pointer is allowed here, though processChunk refuses it, and the 10 beside it is
  // ignored.
  EXPECT_EQ(rig.detector.finish(nullptr, 10), TCX_OK);
  EXPECT_EQ(rig.ContentType(), "text/html");
  EXPECT_EQ(rig.Charset(), "utf-8");
}

// ---------------------------------------------------------------------------
// takeContent

TEST(HttpDetectorTakeContent, FourCases) {
  std::string out = "previous";
  {  // collected body: handed over, the caller's text lost
    DetectorRig rig;
    ASSERT_EQ(rig.Feed(Header("Content-Type: text/html; charset=utf-8\r\n") + "<p>"), TCX_OK);
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_OK);
    EXPECT_EQ(out, "<p>");
    // header emptied with it: nothing is left to give
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_FALSE);
    // The out string is emptied on TCX_FALSE as well, so a caller must not keep data of its own in
    // it.
    EXPECT_EQ(out, "");
  }
  {  // header not complete: 0 with nothing
    DetectorRig rig;
    ASSERT_EQ(rig.Feed("HTTP/1.1 200 OK\r\n"), TCX_FALSE);
    out = "previous";
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_OK);
    EXPECT_EQ(out, "");
    // The answer repeats as long as the header is incomplete, so TCX_OK with an empty string does
    // not mean that the content is finished.
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_OK);
  }
  {  // header complete, no body: the header goes once, then 1
    DetectorRig rig;
    ASSERT_EQ(rig.Feed(Header("Content-Type: text/html; charset=utf-8\r\n")), TCX_OK);
    out = "previous";
    // Without a body this call uses up the header and answers TCX_OK with nothing; the next one
    // then answers TCX_FALSE.
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_OK);
    EXPECT_EQ(out, "");
    out = "previous";
    EXPECT_EQ(rig.detector.takeContent(&out), TCX_FALSE);
    EXPECT_EQ(out, "");
  }
  {  // null out pointer
    DetectorRig rig;
    EXPECT_EQ(rig.detector.takeContent(nullptr), TCX_INVALID_ARG);
  }
}

// ---------------------------------------------------------------------------
// Settings

TEST(HttpDetectorSettings, AcceptedIds) {
  DetectorRig rig;
  for (std::uint32_t id = 0; id <= 17; ++id) {
    Wmc record;
    record.id = id;
    // Ids that can be set and ids that can be read do not overlap: a setting cannot be read back,
    // and a result cannot be overwritten.
    const bool settable = id <= 4;
    EXPECT_EQ(rig.detector.setProperty(&record), settable ? TCX_OK : TCX_INVALID_ARG) << id;
    const bool readable = id == 5 || id == 6 || id == 9 || id == 10;
    EXPECT_EQ(rig.detector.getProperty(&record), readable ? TCX_OK : TCX_INVALID_ARG) << id;
  }
  EXPECT_EQ(rig.detector.setProperty(nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(rig.detector.getProperty(nullptr), TCX_INVALID_ARG);
  EXPECT_STREQ(rig.detector.getName(), "http detector");
}

TEST(HttpDetectorSettings, ClearForgetsEverythingSettingsIncluded) {
  DetectorRig rig;
  rig.charsetDetector.failures().FailAlways(TCX_NO_MATCH);
  ASSERT_EQ(rig.Feed(Header("Content-Length: 7\r\n" + kTextHtml)), TCX_FALSE);
  // Well over the threshold, but the first body chunk, so it leaves a collected body for reset to
  // drop.
  ASSERT_EQ(rig.Feed(std::string(2000, 'a')), TCX_FALSE);
  EXPECT_EQ(rig.detector.reset(), TCX_OK);
  EXPECT_EQ(rig.ContentType(), "");
  EXPECT_EQ(rig.Number(tarnex::tcx::WMC_CONTENT_LENGTH), 0u);
  std::string out = "x";
  // TCX_OK with nothing is the answer for an incomplete header, so the header state was reset
  // along with the body.
  EXPECT_EQ(rig.detector.takeContent(&out), TCX_OK);  // header not complete again
  EXPECT_EQ(out, "");
  // No settings now: no default type, no threshold.
  ASSERT_EQ(rig.Feed(Header("Server: x\r\n")), TCX_FALSE);
  EXPECT_EQ(rig.Feed(std::string(2000, 'a')), TCX_FALSE);
  // With the old threshold of 1024 this second chunk would have forced a decision.
  EXPECT_EQ(rig.Feed(std::string(2000, 'a')), TCX_FALSE);
  EXPECT_EQ(rig.ContentType(), "");
  // Settings again: the detector works as new.
  rig.detector.clear();
  // Configuring comes after clear; in the reverse order the settings would be lost again.
  rig.Configure(kHttp11);
  EXPECT_EQ(rig.Feed(Header("Content-Type: text/html; charset=utf-8\r\n")), TCX_OK);
}

}  // namespace
}  // namespace http_test
