// The bulk feed against the byte-at-a-time feed over seeded random pages
// built from markup fragments (tags, attributes in every spelling, comments,
// scripts, styles, long runs, bytes 0x80-0xFF), fed in random chunks.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup_tokenizer/html_parser.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

using rzk::test::EventLog;
using rzk::test::FeedBytes;

// Feeds the same random page to two parsers, one byte by byte and one in chunks of random size,
// and requires equal event logs. Pages are strung together from these fragments. Many fragments
// are incomplete, so tags, comments and escapes also form or break across fragment borders.
const char* const kFragments[] = {
    "<",           ">",          "</",         "/>",           " ",          "\t\n",
    "=",           "\"",         "'",          "-",            "--",         "<!--",
    "-->",         "<p>",        "</p>",       "<a href=x>",   "<A HREF='y' Alt = \"z\" b>",
    "<br/>",       "<br />",     "<img src=\"a\"/>", "<a =x>",   "<x y=1/>",   "<script>",
    "</script>",   "</SCRIPT>",  "<style>",    "</style>",     "</scrip",    "text ",
    "\xC3\xA9",    "\xFF",       "\\",         "\\u00e9",      "\\u12",      "\\n",
    "/",           "//",         "/*",         "*/",           "(",          ";",
    "x = /re/;",   "a / b",      "\n",         "<!DOCTYPE html>", "&amp;",   "*",
    " b/ >",       "x/",         "<a b/",
};

std::string RandomPage(std::mt19937& random) {
  std::string page;
  const int pieces = 1 + static_cast<int>(random() % 120);
  for (int i = 0; i < pieces; ++i) {
    // About one piece in 40 is a run of 1000 to 2199 equal characters: t, n, a single quote or s.
    // The index stays within 0 to 3, so the literal's terminating zero is never picked.
    if (random() % 40 == 0) {
      // A run long enough to fill text, name and string buffers.
      page.append(1000 + random() % 1200, "tn's"[random() % 4]);
    } else {
      page += kFragments[random() % (sizeof kFragments / sizeof kFragments[0])];
    }
  }
  return page;
}

std::vector<std::string> ByteEvents(const std::string& page, bool scripts) {
  EventLog log;
  ap::HtmlParser parser(&log, scripts);
  FeedBytes(&parser, page);
  parser.flush();
  return log.events;
}

std::vector<std::string> BulkEvents(const std::string& page, bool scripts,
                                    std::mt19937& random) {
  EventLog log;
  ap::HtmlParser parser(&log, scripts);
  for (size_t at = 0; at < page.size();) {
    // Chunks are 1 to 300 bytes, capped at what is left, so the loop ends exactly at page.size().
    const size_t size = std::min<size_t>(page.size() - at, 1 + random() % 300);
    parser.feed(page.data() + at, size);
    at += size;
  }
  parser.flush();
  return log.events;
}

TEST(BulkFeed, RandomPagesGiveTheByteFeedsEvents) {
  // The fixed seed makes a failing page repeatable. Pages and chunk sizes draw from this one
  // generator, so an added draw changes the pages after it.
  std::mt19937 random(16);
  for (int i = 0; i < 1500; ++i) {
    const std::string page = RandomPage(random);
    for (bool scripts : {true, false}) {
      ASSERT_EQ(BulkEvents(page, scripts, random), ByteEvents(page, scripts))
          << "page " << i << " scripts " << scripts;
    }
  }
}

}  // namespace
