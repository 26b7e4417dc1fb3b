/*
 * Answers which element names belong to a table, and which start tags close an open element, by
 * binary search over constant arrays. The exported tables are pointer pairs onto the file-local
 * arrays. Closing rules hold no name lists of their own but point at slices of the block array, so
 * that array's order carries meaning. A name added out of byte order could make either lookup miss
 * entries.
 */
#include "engine/script/html_tag_tables.h"

#include <algorithm>
#include <iterator>

namespace tarnex::tcx {

namespace {

const char* const kInline[] = {"b",     "del", "em",    "font", "i",     "ins",
                               "label", "s",   "small", "span", "strong"};

const char* const kVoid[] = {"area", "base",  "br",     "col",    "command", "embed",
                             "hr",   "img",   "input",  "keygen", "link",    "menuitem",
                             "meta", "param", "source", "track",  "wbr"};

// "a" has to stay first: its rule takes the one-entry slice at the front and the rule of "p" takes
// the other 30 names.
const char* const kBlock[] = {
    "a",        "address",    "article", "aside",  "blockquote", "details", "div",  "dl",
    "fieldset", "figcaption", "figure",  "footer", "form",       "h1",      "h2",   "h3",
    "h4",       "h5",         "h6",      "header", "hgroup",     "hr",      "main", "menu",
    "nav",      "ol",         "p",       "pre",    "section",    "table",   "ul"};

// "a" is closed by another "a"; "p" by every other block element ("p" too).
const ClosingRule kClosingRules[] = {
    {"a", std::begin(kBlock), std::begin(kBlock) + 1},
    {"p", std::begin(kBlock) + 1, std::end(kBlock)},
};

}  // namespace

const TagTable inlineTags = {std::begin(kInline), std::end(kInline)};
const TagTable voidTags = {std::begin(kVoid), std::end(kVoid)};
const TagTable blockTags = {std::begin(kBlock), std::end(kBlock)};

const ClosingRule* const closingRulesFirst = std::begin(kClosingRules);
const ClosingRule* const closingRulesLast = std::end(kClosingRules);

bool isTagInTable(std::string_view tag, const char* const* first, const char* const* last) {
  const char* const* found = std::lower_bound(
      first, last, tag, [](const char* entry, std::string_view key) { return entry < key; });
  // The search stops at the first entry not below tag, so equality is still to be checked: "bra"
  // in the void table lands on "col". The end test comes first because one past the end can't be
  // read.
  return found != last && tag == *found;
}

const ClosingRule* findClosingRule(std::string_view tag) {
  const ClosingRule* found = std::lower_bound(
      closingRulesFirst, closingRulesLast, tag,
      [](const ClosingRule& rule, std::string_view key) { return rule.name < key; });
  return found != closingRulesLast && tag == found->name ? found : nullptr;
}

}  // namespace tarnex::tcx
