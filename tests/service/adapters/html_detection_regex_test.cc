/*
 * Searches short texts with g_htmlDetectionRegex and pins which ones count as HTML. The cases go
 * through Matches, which accepts a hit anywhere in the text; a separate test fixes the pattern's
 * source string, and the last one shares the regex object among eight threads.
 */
#include "service/html_detection_regex.h"

#include <gtest/gtest.h>

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tn::web_content_categorizer_engine {
namespace {

// Passing both ends of the range keeps an embedded NUL from ending the search.
bool Matches(const std::string& text) {
  boost::xpressive::cmatch match;
  return boost::xpressive::regex_search(text.data(), text.data() + text.size(), match,
                                        g_htmlDetectionRegex);
}

TEST(HtmlDetectionRegexTest, PatternByteForByte) {
  EXPECT_STREQ(kHtmlDetectionPattern,
               "<(?i:!doctype\\s+html|head|title|html|body|meta|script|table)[/>\\s]|"
               "<(?i:a\\s+href=)");
}

// A tag name needs a slash, '>' or white space after it, so "<tables>" and a text ending in
// "<body" fail while "<script\n" passes.
TEST(HtmlDetectionRegexTest, TellsHtmlFromOtherText) {
  const struct {
    const char* text;
    bool html;
  } cases[] = {
      {"<html>", true},
      {"<HTML lang=en>", true},
      {"<!DOCTYPE html>", true},
      {"<!doctype \t\r\n HTML>", true},
      {"<!doctypehtml>", false},
      {"  \n<head>", true},
      {"<title>x</title>", true},
      {"<BODY/>", true},
      {"<meta charset=utf-8>", true},
      {"<script\n", true},
      {"<table>", true},
      {"<a href=\"/\">", true},
      {"<A\tHREF=/>", true},
      {"<a href =", false},
      {"<abbr>", false},
      {"<htm>", false},
      {"<tables>", false},
      {"< html>", false},
      {"<div>", false},
      {"{\"json\": true}", false},
      {"", false},
      {"plain text <body", false},
      {"plain text <body>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(c.text), c.html) << c.text;
}

TEST(HtmlDetectionRegexTest, BytesAfterANulAreSearchedToo) {
  // The explicit length counts two NULs and six characters; without it the string would be empty.
  const std::string text("\0\0<body>", 8);
  EXPECT_TRUE(Matches(text));
}

TEST(HtmlDetectionRegexTest, SearchedFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> hits(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &hits] {
      const std::string page = std::string(3000, 'x') + "<meta name=q>";
      // Each thread adds to its own element, so no lock is needed. Even rounds search the tagged
      // page: 100 hits in 200.
      for (int i = 0; i < 200; ++i) hits[t] += Matches(i % 2 == 0 ? page : "no markup") ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : hits) EXPECT_EQ(count, 100);
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
