// Pages through the module's exports: content sessions of the service made
// over a storage folder, fed the way a host feeds them, in several charsets
// and chunkings.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/service/content/dlopen/encoded_page.h"
#include "tests/service/content/dlopen/page_fixture.h"

namespace rzk::test::content {
namespace {

// A page around `text`: head with `head`, body with `text` between filler
// paragraphs.
std::string Html(const std::string& head, const std::string& text) {
  return "<!DOCTYPE html>\n<html><head>" + head +
         "<title>Sample</title></head>\n<body>\n<p>Opening paragraph of the sample page.</p>\n<p>" +
         text + "</p>\n<p>Closing paragraph.</p>\n</body></html>\n";
}

std::string Times(const std::string& word, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += word + " and ";
  return text;
}

struct PageCase {
  const char* name;
  const char* url;
  const char* contentType;
  const char* charset;  // ICU name the page is written in; "" UTF-8
  std::string utf8;     // the page before encoding
  const char* verdict;
};

std::string HttpEquiv(const std::string& charset) {
  return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
}

// Each word six times: chunk borders that split a few of them leave at
// least three, and three make a heuristic category.
std::vector<PageCase> Cases() {
  return {
      {"utf8-header", "http://news.example/a", "text/html; charset=utf-8", "",
       Html("", Times("jackpot", 6) + Times("казино", 6)), "- { 11(2) 12(1) 21(2) } { }"},
      {"cp1251-header", "http://news.example/b", "text/html; charset=windows-1251", "windows-1251",
       Html("", Times("казино", 6)), "- { 12(1) 21(2) } { }"},
      {"koi8r-meta", "http://example.org/c", "text/html", "koi8-r",
       Html(HttpEquiv("koi8-r"), Times("казино", 6)), "- { 21(2) } { }"},
      {"greek-meta", "http://example.org/d", "text/html", "iso-8859-7",
       Html(HttpEquiv("iso-8859-7"), Times("τζόγος", 6)), "- { 22(2) } { }"},
      {"shift-jis-header", "http://example.org/e", "text/html; charset=Shift_JIS", "Shift_JIS",
       Html("", Times("ルーレット", 6)), "- { 23(2) } { }"},
      {"euc-jp-meta", "http://shop.example/f", "text/html", "EUC-JP",
       Html(HttpEquiv("euc-jp"), Times("ルーレット", 6)), "- { 14(1) 23(2) } { }"},
      {"latin1-meta", "http://example.org/g", "text/html", "ISO-8859-1",
       Html(HttpEquiv("iso-8859-1"), Times("glücksspiel", 6)), "- { 24(2) } { }"},
      {"utf8-bom", "http://example.org/h", "text/html", "",
       "\xef\xbb\xbf" + Html("", Times("τζόγος", 6)), "- { 22(2) } { }"},
      {"once-is-possible", "http://example.org/i", "text/html; charset=utf-8", "",
       Html("", "one jackpot only"), "- { } { 11(1) }"},
      {"no-keyword", "http://news.example/j", "text/html", "", Html("", "nothing to see"),
       "- { 12(1) } { }"},
      // The bytes of one charset declared as another: the words are not read.
      {"cp1251-declared-utf8", "http://example.org/k", "text/html; charset=utf-8", "windows-1251",
       Html("", Times("казино", 6)), "- { } { }"},
  };
}

class PageEndToEndTest : public PageFixture {};

TEST_F(PageEndToEndTest, PagesInSeveralCharsetsAndChunkings) {
  for (const PageCase& c : Cases()) {
    const std::string body = Encode(c.utf8, c.charset);
    for (const std::uint64_t chunk : {0u, 4096u, 1460u, 512u, 256u}) {
      host::Page page{c.url, c.contentType, body};
      EXPECT_EQ(Categorize(page, chunk), c.verdict) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST_F(PageEndToEndTest, ALargePageInNetworkSizedChunks) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "<p>Paragraph " + std::to_string(i) + " of filler.</p>\n";
  text.insert(text.size() / 2, Times("jackpot", 6));
  const std::string body = Html("", text);
  ASSERT_GT(body.size(), 50000u);
  for (const std::uint64_t chunk : {0u, 65536u, 4096u, 1460u}) {
    host::PageRun run;
    host::Page page{"http://news.example/long", "text/html; charset=utf-8", body};
    EXPECT_EQ(Categorize(page, chunk, &run), "- { 11(2) 12(1) } { }") << chunk;
    EXPECT_EQ(run.bytesFed, body.size()) << "the session wanted the whole page";
    EXPECT_FALSE(run.stoppedEarly);
  }
}

TEST_F(PageEndToEndTest, BodiesThatAreNotAnalysed) {
  const std::string words = Times("jackpot", 6);
  // Each body is longer than the sniffer's 4096 bytes and the chunks fed.
  const std::string pad(8000, ' ');
  std::string late = std::string(4096, ' ') + Html("", words);
  std::string utf16 = Encode(Html("", words + pad), "UTF-16LE");
  utf16.insert(0, "\xff\xfe");
  const struct {
    const char* name;
    const char* contentType;
    std::string body;
    const char* verdict;
  } cases[] = {
      // The HTML shows only after the first 4096 bytes: the URL's verdict.
      {"late-html", "text/html", late + pad, "- { 12(1) } { }"},
      // Its bytes do not look like HTML to the sniffer.
      {"utf16", "text/html; charset=utf-16", utf16, "- { 12(1) } { }"},
      {"plain-text", "text/plain", words + pad, "- { 12(1) } { }"},
      // An ignored content type gives the empty verdict, without the URL's.
      {"json", "application/json", "{\"html\": \"<html>" + words + pad + "\"}", "- { } { }"},
      {"css", "text/css", "body { } /* <html> " + words + pad + " */", "- { } { }"},
  };
  for (const auto& c : cases) {
    host::PageRun run;
    host::Page page{"http://news.example/", c.contentType, c.body};
    EXPECT_EQ(Categorize(page, 1000, &run), c.verdict) << c.name;
    EXPECT_TRUE(run.stoppedEarly) << c.name;
    EXPECT_LE(run.bytesFed, 5000u) << c.name;
  }
}

TEST_F(PageEndToEndTest, AWhitelistedPageStopsTheContent) {
  const std::string body = Html("", Times("jackpot", 6)) + std::string(20000, ' ');
  host::PageRun run;
  host::Page page{"http://school.example/lesson", "text/html", body};
  EXPECT_EQ(Categorize(page, 1000, &run), "white { } { }");
  EXPECT_TRUE(run.stoppedEarly);
  EXPECT_EQ(run.chunksFed, 1u) << "the first chunk that reached the engine was the last";
}

TEST_F(PageEndToEndTest, ResearchLevels) {
  const std::string body = Html("", Times("jackpot", 6));
  const struct {
    std::int8_t level;
    const char* verdict;
    bool stoppedEarly;
  } cases[] = {
      {1, "- { 12(1) } { }", true},  // the URL only; no failure
      {2, "- { 11(2) 12(1) } { }", false}, {3, "- { 11(2) 12(1) } { }", false},
      {4, "- { 11(2) 12(1) } { }", false}, {0, "- { 11(2) 12(1) } { }", false},  // means 3
  };
  for (const auto& c : cases) {
    host::PageRun run;
    host::Page page{"http://news.example/", "text/html", body, c.level};
    EXPECT_EQ(Categorize(page, 100, &run), c.verdict) << int{c.level};
    EXPECT_EQ(run.stoppedEarly, c.stoppedEarly) << int{c.level};
  }
}

}  // namespace
}  // namespace rzk::test::content
