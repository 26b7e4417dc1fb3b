// Texts of the verdicts that a host receives: one line per URL for people,
// one JSON object per line for programs, and the same for failures.
//
// Line:  URL TAB "whitelisted" or "not whitelisted" TAB "conclusive: " and
//        the categories as "15 (database) 33 (heuristic)", or "none".
// JSON:  {"url":"...","whitelisted":false,"conclusive":[{"category":15,
//        "kind":1,"kindName":"database"}],"possible":[...]}
// Kind names: 2 "heuristic", 1 "database", any other "other".
//
// Thread-safe: pure functions; they throw only std::bad_alloc.

#ifndef RZK_TESTS_SUPPORT_HOST_VERDICT_TEXT_H_
#define RZK_TESTS_SUPPORT_HOST_VERDICT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/host/types.h"
#include "service/verdict.h"

namespace rzk::host {

const char* KindName(std::uint8_t kind);
// "0x" and eight hexadecimal digits, a space and the code's text in
// parentheses.
std::string ResultText(oru::result_t result);
std::string JsonString(std::string_view text);

std::string VerdictLine(std::string_view url,
                        const tn::web_content_categorizer_engine::Verdict& verdict);
std::string VerdictJson(std::string_view url,
                        const tn::web_content_categorizer_engine::Verdict& verdict);
std::string FailureLine(std::string_view url, oru::result_t result);
std::string FailureJson(std::string_view url, oru::result_t result);

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_VERDICT_TEXT_H_
