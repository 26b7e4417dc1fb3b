// Verdict texts: the line and the JSON object a host prints per URL.

#include <string>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/support/host/verdict_text.h"

namespace {

using tn::web_content_categorizer_engine::Verdict;
using tn::web_content_categorizer_engine::VerdictCategory;

// Each item is a category followed by its kind, as in {12, 2}. The flag is stored as a number, 1
// or 0.
Verdict Make(bool whitelisted, std::initializer_list<VerdictCategory> conclusive,
             std::initializer_list<VerdictCategory> possible) {
  Verdict verdict;
  verdict.whitelisted = whitelisted ? 1 : 0;
  for (const VerdictCategory& item : conclusive) verdict.conclusiveCategories.push_back(item);
  for (const VerdictCategory& item : possible) verdict.possibleCategories.push_back(item);
  return verdict;
}

TEST(VerdictTextTest, Lines) {
  EXPECT_EQ(rzk::host::VerdictLine("http://a.example/", Make(false, {}, {})),
            "http://a.example/\tnot whitelisted\tconclusive: none");
  // The possible category 3 does not show: the line reports conclusive items only.
  EXPECT_EQ(rzk::host::VerdictLine("http://b.example/", Make(true, {}, {{3, 1}})),
            "http://b.example/\twhitelisted\tconclusive: none");
  // Kind 2 prints as heuristic, 1 as database and 0 as other. Items keep the order of the verdict
  // and are not sorted by category.
  EXPECT_EQ(rzk::host::VerdictLine("u", Make(false, {{12, 2}, {15, 1}, {7, 0}}, {})),
            "u\tnot whitelisted\tconclusive: 12 (heuristic) 15 (database) 7 (other)");
}

TEST(VerdictTextTest, Json) {
  // Unlike the line, the object carries the possible items too, and each kind both as number and
  // as name. Quotes in the URL are escaped.
  EXPECT_EQ(rzk::host::VerdictJson("http://a.example/\"q\"", Make(false, {{15, 1}}, {{9, 1}})),
            "{\"url\":\"http://a.example/\\\"q\\\"\",\"whitelisted\":false,"
            "\"conclusive\":[{\"category\":15,\"kind\":1,\"kindName\":\"database\"}],"
            "\"possible\":[{\"category\":9,\"kind\":1,\"kindName\":\"database\"}]}");
  EXPECT_EQ(rzk::host::VerdictJson("x", Make(true, {}, {})),
            "{\"url\":\"x\",\"whitelisted\":true,\"conclusive\":[],\"possible\":[]}");
  EXPECT_EQ(rzk::host::JsonString(std::string("a\\b\t\x01\x7f\xc3\xa9", 8)),
            "\"a\\\\b\\t\\u0001\\u007f\xc3\xa9\"");
}

TEST(VerdictTextTest, Failures) {
  // Both failure texts show the code in hex with its message; in JSON the code is a string, not a
  // number.
  EXPECT_EQ(rzk::host::FailureLine("u", oru::kErrorInvalidArgument),
            "u\terror 0x80000046 (Invalid argument)");
  EXPECT_EQ(rzk::host::FailureJson("u", oru::kErrorInvalidArgument),
            "{\"url\":\"u\",\"error\":{\"code\":\"0x80000046\",\"text\":\"Invalid argument\"}}");
}

}  // namespace
