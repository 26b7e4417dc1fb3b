/*
 * Keeps the detector's regular expressions in one string table, compiles them on first use and
 * runs each match under fixed PCRE limits. A pattern that fails to compile leaves a null handle,
 * which the match function reports as no match. Entries are found by position, so table order and
 * handle order must change together.
 */
#include "engine/detector/http_patterns.h"

#include <climits>

namespace tarnex::tcx {

// In the last pattern a header with a charset fills groups 1 and 2, and one without fills group 3:
// "text/html; charset=utf-8" gives text/html and utf-8, plain "text/html" only group 3.
const char* const httpPatterns[8] = {
    "text/",
    "application/",
    nullptr,
    "(?Uis)<!--.*-->",
    "(?is)content-length[[:blank:]]*:[[:blank:]]*([^[:blank:]]*)[[:blank:]]*\r\n",
    "(?is)<[[:space:]]*meta[[:space:]]*content=.?[^>]*charset=([^>\"']*).?[[:space:]]*"
    "http-equiv=.?content-type.?[[:space:]]*/?>",
    "(?is)<[[:space:]]*meta[[:space:]]*http-equiv=.?content-type.?[[:space:]]*content=.?"
    "[^>]*charset=([^>\"']*).?[[:space:]]*/?>",
    "(?is)content-type[[:blank:]]*:[[:blank:]]*(?:([^;[:blank:]]*)[[:blank:]]*;?[[:blank:]]*"
    "charset=\"?([^\"\r\n]*)\"?|([^[:blank:];\r\n]*)[[:blank:]]*;?)[[:blank:]]*\r\n",
};

int MatchWithLimits(const pcre* code, const char* subject, std::size_t length, int start,
                    int options, int* offsets) {
  if (code == nullptr || start < 0 || length > std::size_t(INT_MAX)) {
    return PCRE_ERROR_NOMATCH;
  }
  pcre_extra extra{};
  extra.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
  extra.match_limit = kPcreMatchLimit;
  extra.match_limit_recursion = kPcreRecursionLimit;
  return pcre_exec(code, &extra, subject != nullptr ? subject : "", int(length), start, options,
                   offsets, kPcreOffsetCount);
}

const HttpPatternSet& HttpPatternSet::instance() {
  static const HttpPatternSet set;
  return set;
}

HttpPatternSet::HttpPatternSet() {
  // The table holds the patterns last to first.
  for (int i = 0; i < 5; ++i) {
    const char* error = nullptr;
    int errorOffset = 0;
    // i = 0 compiles entry 7 (content-type) and i = 4 entry 3 (comment); entries 0 to 2 are not
    // patterns.
    handles_[i] = pcre_compile(httpPatterns[7 - i], 0, &error, &errorOffset, nullptr);
  }
}

HttpPatternSet::~HttpPatternSet() {
  for (pcre* handle : handles_) {
    if (handle != nullptr) pcre_free(handle);
  }
}

}  // namespace tarnex::tcx
