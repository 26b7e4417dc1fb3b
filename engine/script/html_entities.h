// The named character references that decode_html_entities knows: a
// constant table sorted in byte order of the names, closed by a null row.
// Names are case-sensitive. The largest code point is U+2666.
//
// Thread safety: constant.

#ifndef RZK_ENGINE_SCRIPT_HTML_ENTITIES_H_
#define RZK_ENGINE_SCRIPT_HTML_ENTITIES_H_

#include <cstddef>
#include <cstdint>

namespace tarnex::tcx {

struct HtmlEntity {
  const char* name;
  std::uint32_t codePoint;
};

inline constexpr std::size_t kHtmlEntityCount = 253;

extern const HtmlEntity htmlEntities[kHtmlEntityCount + 1];

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_HTML_ENTITIES_H_
