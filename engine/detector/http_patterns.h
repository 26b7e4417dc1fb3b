// The HTTP detector's pattern table and its compiled PCRE patterns.
//
// httpPatterns holds the prefixes of textual content types ("text/",
// "application/", then a null pointer) and the five patterns in the order
// comment, content-length, meta content-first, meta http-equiv-first,
// content-type. HttpPatternSet compiles them once per process, in reverse
// order, so that its handles follow HttpPattern.
//
// Every match runs with a match limit of 10,000,000 and a recursion limit of
// 500 passed as extra data, whatever the library's build defaults; a match
// that hits a limit fails like one that finds nothing.
//
// Thread safety: the set is built on first use (thread-safe) and read-only
// afterwards; matches may run from several threads at once.
// Exceptions: none.

#ifndef RZK_ENGINE_DETECTOR_HTTP_PATTERNS_H_
#define RZK_ENGINE_DETECTOR_HTTP_PATTERNS_H_

#include <pcre.h>

#include <cstddef>

namespace tarnex::tcx {

extern const char* const httpPatterns[8];

// Handle order of HttpPatternSet.
enum class HttpPattern {
  kContentType = 0,
  kMetaHttpEquivFirst = 1,
  kMetaContentFirst = 2,
  kContentLength = 3,
  kComment = 4,
};

inline constexpr unsigned long kPcreMatchLimit = 10000000;
inline constexpr unsigned long kPcreRecursionLimit = 500;
inline constexpr int kPcreOffsetCount = 30;  // ints in every offset vector

// pcre_exec of `code` under the two limits. A null code, a negative start or
// a subject longer than INT_MAX gives PCRE_ERROR_NOMATCH without matching.
int MatchWithLimits(const pcre* code, const char* subject, std::size_t length, int start,
                    int options, int* offsets);

class HttpPatternSet {
 public:
  static const HttpPatternSet& instance();

  // The compiled pattern, null when it failed to compile.
  const pcre* handle(HttpPattern pattern) const { return handles_[int(pattern)]; }

  // MatchWithLimits with the pattern; offsets holds kPcreOffsetCount ints.
  int match(HttpPattern pattern, const char* subject, std::size_t length, int start,
            int options, int* offsets) const {
    return MatchWithLimits(handle(pattern), subject, length, start, options, offsets);
  }

  HttpPatternSet(const HttpPatternSet&) = delete;
  HttpPatternSet& operator=(const HttpPatternSet&) = delete;

 private:
  HttpPatternSet();
  ~HttpPatternSet();

  pcre* handles_[5] = {};
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_DETECTOR_HTTP_PATTERNS_H_
