// rzk::test::VerdictSummary: a verdict in one short line for test
// expectations: "white" or "-", then the conclusive and the possible
// categories as "{ category(kind) ... }", e.g. "- { 11(1) } { }".
//
// Thread-safe: a pure function; it throws only std::bad_alloc.

#ifndef RZK_TESTS_SUPPORT_HOST_VERDICT_SUMMARY_H_
#define RZK_TESTS_SUPPORT_HOST_VERDICT_SUMMARY_H_

#include <string>

#include "service/verdict.h"

namespace rzk::test {

inline std::string VerdictSummary(const tn::web_content_categorizer_engine::Verdict& verdict) {
  std::string text = verdict.whitelisted ? "white" : "-";
  for (const auto* list : {&verdict.conclusiveCategories, &verdict.possibleCategories}) {
    text += " {";
    for (const tn::web_content_categorizer_engine::VerdictCategory& item : *list) {
      text += " " + std::to_string(item.category) + "(" + std::to_string(item.kind) + ")";
    }
    text += " }";
  }
  return text;
}

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_HOST_VERDICT_SUMMARY_H_
