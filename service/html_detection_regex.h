// tn::web_content_categorizer_engine::g_htmlDetectionRegex: the expression
// that tells HTML from other bodies by their first bytes: a "<" followed,
// without regard to case, by "!doctype" white space "html", or by one of the
// tags head, title, html, body, meta, script and table, and then by "/", ">"
// or white space; or a "<" followed by "a", white space and "href=".
//
//   boost::xpressive::cmatch match;
//   bool html = boost::xpressive::regex_search(begin, end, match, g_htmlDetectionRegex);
//
// Compiled once when the module loads (ECMAScript syntax, no flags) and only
// read afterwards: any number of threads may search it at once, each with
// its own match results. Users include <boost/xpressive/xpressive_dynamic.hpp>.

#ifndef RZK_SERVICE_HTML_DETECTION_REGEX_H_
#define RZK_SERVICE_HTML_DETECTION_REGEX_H_

#include <boost/xpressive/xpressive_fwd.hpp>

namespace tn::web_content_categorizer_engine {

// The pattern, byte for byte.
inline constexpr const char kHtmlDetectionPattern[] =
    "<(?i:!doctype\\s+html|head|title|html|body|meta|script|table)[/>\\s]|<(?i:a\\s+href=)";

extern const boost::xpressive::cregex g_htmlDetectionRegex;

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_HTML_DETECTION_REGEX_H_
