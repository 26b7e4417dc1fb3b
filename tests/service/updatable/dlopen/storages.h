// What the storages of the update tests that load librzk_engine.so answer,
// as verdict summaries (tests/support/host/verdict_summary.h), and which
// storage a categorizer answers from; the watchdog of their stress tests
// (tests/support/threads/watchdog.h).

#ifndef RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_
#define RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_

#include <string>

#include "runtime/result/result_codes.h"
#include "service/url_categorizer.h"
#include "service/verdict.h"
#include "tests/support/host/verdict_summary.h"
#include "tests/support/threads/watchdog.h"

namespace rzk::test {

// One URL and its verdict from each storage (storage_a.txt, _b, _c).
struct Expected {
  const char* url;
  const char* from[3];
};
inline constexpr Expected kUrls[] = {
    {"http://alpha.example/", {"- { 11(1) } { }", "- { 12(1) } { }", "- { 16(1) } { }"}},
    {"http://beta.example/page", {"- { 13(1) } { }", "- { 14(1) } { }", "- { 17(1) } { }"}},
    {"http://www.gamma.example/", {"white { } { }", "- { 15(1) } { }", "- { } { }"}},
    {"http://gamma.example/", {"white { } { }", "- { 15(1) } { }", "- { } { }"}},
    {"http://unknown.example/", {"- { } { }", "- { } { }", "- { } { }"}},
};

// The storage (0, 1, 2) whose answer `text` is for `expected`, or -1; -2
// when more than one storage answers so.
inline int StorageAnswering(const Expected& expected, const std::string& text) {
  int found = -1;
  for (int s = 0; s < 3; ++s) {
    if (text == expected.from[s]) found = found == -1 ? s : -2;
  }
  return found;
}

// "A", "B" or "C" when every URL of kUrls gets that storage's answer
// through `categorizer`, "failed" when a call fails, else the answers.
inline std::string StorageOf(tn::web_content_categorizer_engine::IUrlCategorizer* categorizer) {
  namespace svc = tn::web_content_categorizer_engine;
  std::string from[3], got;
  for (const Expected& e : kUrls) {
    svc::Verdict verdict;
    const svc::UrlText url{e.url, std::char_traits<char>::length(e.url)};
    if (categorizer->CategorizeUrl(&url, &verdict) != oru::kResultOk) return "failed";
    got += VerdictSummary(verdict) + ";";
    for (int s = 0; s < 3; ++s) from[s] += std::string(e.from[s]) + ";";
  }
  for (int s = 0; s < 3; ++s) {
    if (got == from[s]) return std::string(1, static_cast<char>('A' + s));
  }
  return got;
}

}  // namespace rzk::test

#endif  // RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_
