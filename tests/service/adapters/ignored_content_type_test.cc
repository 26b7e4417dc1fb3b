/*
 * Checks that IsIgnoredContentType decides by how a content type begins, and pins the size and
 * three entries of the prefix table behind it.
 */
#include <gtest/gtest.h>

#include "service/web_content_categorizer_impl.h"

namespace tn::web_content_categorizer_engine {
namespace {

// A whole prefix must match from the first character: "application/rs" falls short where
// "application/rss+xml" matches, a leading space spoils "text/css", and "font" lacks the slash of
// "font/".
TEST(IgnoredContentTypeTest, PrefixesComparedWithoutCase) {
  const struct {
    const char* type;
    bool ignored;
  } cases[] = {
      {"text/css", true},
      {"TEXT/CSS; charset=utf-8", true},
      {"Font/woff2", true},
      {"application/xml+rss", true},
      {"application/rss+xml", true},
      {"application/rs", false},
      {"application/x-font-ttf", true},
      {"application/font-woff", true},
      {"application/vnd.ms-fontobject", true},
      {"application/x-javascript", true},
      {"text/x-json", true},
      {"text/html", false},
      {"text/plain", false},
      {"image/png", false},
      {"", false},
      {" text/css", false},
      {"font", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsIgnoredContentType(oru::string_t(c.type)), c.ignored) << c.type;
  }
}

TEST(IgnoredContentTypeTest, FifteenPrefixesInOrder) {
  // ASSERT ends the test on a wrong size, before index 14 could be out of range.
  ASSERT_EQ(g_ignoredContentTypePrefixes.size(), 15u);
  EXPECT_EQ(g_ignoredContentTypePrefixes[0].view(), "application/x-javascript");
  EXPECT_EQ(g_ignoredContentTypePrefixes[12].view(), "font/");
  EXPECT_EQ(g_ignoredContentTypePrefixes[14].view(), "application/font-");
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
