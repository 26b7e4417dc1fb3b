// The element tables of the HTML normalizer: inline elements (no word break
// when skipped), void elements (closed at their start), block elements, and
// the rules that close an open element when certain start tags arrive.
//
// Every table is sorted byte-wise; lookups are binary searches.
//
// Thread safety: constant data. Exceptions: none.

#ifndef RZK_ENGINE_SCRIPT_HTML_TAG_TABLES_H_
#define RZK_ENGINE_SCRIPT_HTML_TAG_TABLES_H_

#include <cstddef>
#include <string_view>

namespace tarnex::tcx {

struct TagTable {
  const char* const* first;
  const char* const* last;  // one past the end
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

extern const TagTable inlineTags;  // 11 names
extern const TagTable voidTags;    // 17 names
extern const TagTable blockTags;   // 31 names

// An open element named `name` is closed when a start tag named in
// [first, last) arrives.
struct ClosingRule {
  const char* name;
  const char* const* first;
  const char* const* last;
};

extern const ClosingRule* const closingRulesFirst;
extern const ClosingRule* const closingRulesLast;  // one past the end (2 rows)

// True when tag is one of [first, last), compared byte-wise over the whole
// of tag (a NUL byte inside tag is an ordinary byte).
bool isTagInTable(std::string_view tag, const char* const* first, const char* const* last);
inline bool isTagInTable(std::string_view tag, const TagTable& table) {
  return isTagInTable(tag, table.first, table.last);
}

// The closing rule of an open element named tag, or null.
const ClosingRule* findClosingRule(std::string_view tag);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_HTML_TAG_TABLES_H_
