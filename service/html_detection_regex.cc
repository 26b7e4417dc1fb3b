/*
 * Compiles the HTML pattern during dynamic initialisation, so static initialisers in other source
 * files cannot rely on it.
 */
#include "service/html_detection_regex.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

namespace tn::web_content_categorizer_engine {

const boost::xpressive::cregex g_htmlDetectionRegex =
    boost::xpressive::cregex::compile(kHtmlDetectionPattern);

}  // namespace tn::web_content_categorizer_engine
