// The HTML sniffer: what it holds back, what it passes on, when it gives up,
// and the 4096-byte bounds of its search and of its buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "service/content_session.h"
#include "service/content_session_sniffer.h"

namespace rzk::test {
namespace {

namespace svc = tn::web_content_categorizer_engine;
using Sniffer = svc::ContentSniffer;

// Neither '<' nor anything the expression looks at.
std::string Text(std::size_t n) { return std::string(n, 'x'); }

struct Step {
  std::int32_t state;
  bool wantMore;
  std::string passed;  // the chunk after the call
};

// Feeds `chunks` one by one; wantMore starts each call as `initial`.
std::vector<Step> Feed(const std::vector<std::string>& chunks, bool initial = false) {
  Sniffer sniffer;
  std::vector<Step> steps;
  for (const std::string& chunk : chunks) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    svc::ContentChunk c{bytes, bytes + chunk.size()};
    bool wantMore = initial;
    sniffer.Sniff(&c, &wantMore);
    steps.push_back({sniffer.state(), wantMore,
                     std::string(reinterpret_cast<const char*>(c.begin),
                                 static_cast<std::size_t>(c.end - c.begin))});
  }
  return steps;
}

TEST(ContentSnifferTest, HtmlInTheFirstChunkPassesThatChunk) {
  const std::vector<Step> steps = Feed({"<html><body>"}, /*initial=*/true);
  EXPECT_EQ(steps[0].state, Sniffer::kHtmlFound);
  EXPECT_EQ(steps[0].passed, "<html><body>");
  EXPECT_TRUE(steps[0].wantMore) << "a match leaves wantMore alone";
  EXPECT_FALSE(Feed({"<html><body>"}, /*initial=*/false)[0].wantMore);
}

TEST(ContentSnifferTest, PlainTextIsHeldBackThenGivenUp) {
  const std::string third = "<html>";
  const std::vector<Step> steps = Feed({Text(3000), Text(2000), third}, /*initial=*/true);
  EXPECT_EQ(steps[0].state, Sniffer::kSniffing);
  EXPECT_TRUE(steps[0].wantMore);
  EXPECT_EQ(steps[1].state, Sniffer::kGivenUp);
  EXPECT_FALSE(steps[1].wantMore);
  // Once given up, a chunk and wantMore are left as they came.
  EXPECT_EQ(steps[2].state, Sniffer::kGivenUp);
  EXPECT_TRUE(steps[2].wantMore);
  EXPECT_EQ(steps[2].passed, third);
}

TEST(ContentSnifferTest, AfterTheMatchLaterChunksAreLeftAlone) {
  const std::vector<Step> steps = Feed({"<body>", "second"}, /*initial=*/true);
  EXPECT_EQ(steps[1].state, Sniffer::kHtmlFound);
  EXPECT_EQ(steps[1].passed, "second");
  EXPECT_TRUE(steps[1].wantMore);
}

TEST(ContentSnifferTest, ATagSplitAcrossChunksPassesBothTogether) {
  const std::vector<Step> steps = Feed({"<ht", "ml><p>hello"});
  EXPECT_EQ(steps[0].state, Sniffer::kSniffing);
  EXPECT_TRUE(steps[0].wantMore);
  EXPECT_EQ(steps[1].state, Sniffer::kHtmlFound);
  EXPECT_EQ(steps[1].passed, "<html><p>hello");
}

TEST(ContentSnifferTest, AnEmptyChunkRepeatsTheSearch) {
  // 4095 bytes buffered: empty chunks keep sniffing and want more.
  for (const Step& step : Feed({Text(100), "", Text(3995), ""})) {
    EXPECT_EQ(step.state, Sniffer::kSniffing);
    EXPECT_TRUE(step.wantMore);
  }
  // An empty chunk after the match would have been found passes the buffer.
  const std::vector<Step> steps = Feed({"<html", "", ">", ""});
  EXPECT_EQ(steps[1].state, Sniffer::kSniffing);
  EXPECT_EQ(steps[2].state, Sniffer::kHtmlFound);
  EXPECT_EQ(steps[3].passed, "");
}

TEST(ContentSnifferTest, NulBytesAreBodyBytesLikeAnyOther) {
  const std::string body("\0\0\xff<html>", 9);
  const std::vector<Step> steps = Feed({body});
  EXPECT_EQ(steps[0].state, Sniffer::kHtmlFound);
  EXPECT_EQ(steps[0].passed, body);
}

// The buffer's bound: fewer than 4096 bytes without a match keep sniffing,
// 4096 or more give up, in one chunk or in many.
TEST(ContentSnifferTest, GivesUpAtTheLimit) {
  const struct {
    std::vector<std::string> chunks;
    std::int32_t state;
    bool wantMore;
  } cases[] = {
      {{Text(4095)}, Sniffer::kSniffing, true},
      {{Text(4096)}, Sniffer::kGivenUp, false},
      {{Text(4097)}, Sniffer::kGivenUp, false},
      {{Text(4094), "x"}, Sniffer::kSniffing, true},
      {{Text(4095), "x"}, Sniffer::kGivenUp, false},
      {{Text(4095), "xx"}, Sniffer::kGivenUp, false},
      {{Text(1), Text(8191)}, Sniffer::kGivenUp, false},
  };
  for (const auto& c : cases) {
    const Step last = Feed(c.chunks, !c.wantMore).back();
    EXPECT_EQ(last.state, c.state) << c.chunks.size() << " chunks, last " << c.chunks.back().size();
    EXPECT_EQ(last.wantMore, c.wantMore) << c.chunks.back().size();
  }
}

// The search's bound: a match must end within the first 4096 bytes.
TEST(ContentSnifferTest, AMatchMustEndWithinTheFirst4096Bytes) {
  const struct {
    std::vector<std::string> chunks;
    std::int32_t state;
  } cases[] = {
      // "<html>" ends at byte 4096 (its '>' is byte 4096, the last searched).
      {{Text(4090) + "<html>"}, Sniffer::kHtmlFound},
      {{Text(4090) + "<html>" + Text(100)}, Sniffer::kHtmlFound},
      // It ends at byte 4097: outside the search, and the buffer is full.
      {{Text(4091) + "<html>"}, Sniffer::kGivenUp},
      {{Text(4094), "<html>"}, Sniffer::kGivenUp},
      // "<html" fills 4095 bytes; the 4096th completes it in the next chunk.
      {{Text(4090) + "<html", ">"}, Sniffer::kHtmlFound},
      {{Text(4090) + "<html", ">" + Text(5000)}, Sniffer::kHtmlFound},
      {{Text(4091) + "<html", ">"}, Sniffer::kGivenUp},
  };
  for (const auto& c : cases) {
    const std::vector<Step> steps = Feed(c.chunks);
    EXPECT_EQ(steps.back().state, c.state) << c.chunks[0].size() << " then " << c.chunks.size();
    if (c.state == Sniffer::kHtmlFound) {
      std::string all;
      for (const std::string& chunk : c.chunks) all += chunk;
      EXPECT_EQ(steps.back().passed, all) << "the whole buffer, also beyond the limit";
    }
  }
}

TEST(ContentSnifferTest, WhatLooksLikeHtml) {
  const struct {
    const char* body;
    bool html;
  } cases[] = {
      {"<HTML>", true},          {"<Body ", true},
      {"<html/", true},          {"<htmlx", false},
      {"<html", false},          {"<a>", false},
      {"<a href=", true},        {"<A\tHREF=", true},
      {"<ahref=", false},        {"<a href =", false},
      {"<!DOCTYPE html>", true}, {"<!doctype \n HTML ", true},
      {"<!doctypehtml>", false}, {"<!DOCTYPE xhtml>", false},
      {"<head>", true},          {"<title>", true},
      {"<meta\tcharset", true},  {"<script>", true},
      {"<table/>", true},        {"<div>", false},
      {"< html>", false},        {"text then <p> then <TITLE>x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feed({c.body})[0].state == Sniffer::kHtmlFound, c.html) << c.body;
  }
}

}  // namespace
}  // namespace rzk::test
