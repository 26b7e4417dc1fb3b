// The normalizer over a recording processor (no Lua), the element tables
// and the name conversion.

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/script/html_normalizer.h"
#include "engine/script/html_tag_tables.h"
#include "engine/script/tag_name_conv.h"

namespace rzk::test {
namespace {

using tarnex::tcx::ByteAttributes;
using tarnex::tcx::TagAcceptance;
using ::testing::ElementsAre;

// Accepts the tags in `accepted` (all when empty) with every attribute.
struct RecordingProcessor {
  // The stored set is keyed by std::string, so the view is copied for the lookup. Only the
  // accepted field is filled in; the rest of the answer keeps its defaults.
  TagAcceptance acceptTag(std::string_view tag) const {
    TagAcceptance a;
    a.accepted = accepted.empty() || accepted.count(std::string(tag)) != 0;
    return a;
  }
  bool admitsAttribute(const TagAcceptance&, std::string_view) const { return true; }
  std::string& pendingText() { return pending; }
  bool separatorPending() const { return separator; }
  void setSeparatorPending(bool value) { separator = value; }
  // Joins the collected text into one event and empties the buffer. Empty text makes no event, so
  // the expected lists need no bare "text:" entries.
  void flushText() {
    if (!pending.empty()) events.push_back("text:" + pending);
    pending.clear();
  }
  bool hasTagStartCallback() const { return true; }
  bool hasScriptTextCallback() const { return true; }
  // Writes the tag and its attributes on one line, in the order the container yields them. An
  // empty value still leaves its equals sign, as in "e=".
  void tagStart(const std::string& tag, const ByteAttributes& attributes) {
    std::string line = "start:" + tag;
    for (const auto& [name, value] : attributes) line += " " + name + "=" + value;
    events.push_back(line);
  }
  void tagEnd(const std::string& tag) { events.push_back("end:" + tag); }
  // Bypasses the pending buffer, so text collected earlier stays there until flushText() is
  // called.
  void scriptText(std::string_view text) { events.push_back("script:" + std::string(text)); }

  std::set<std::string> accepted;
  std::string pending;
  // Held here on behalf of the normalizer, which reads and sets it through the two accessors
  // above; flushText() leaves it as it is.
  bool separator = false;
  std::vector<std::string> events;
};

typedef tarnex::tcx::HtmlNormalizer<RecordingProcessor, tarnex::tcx::TruncatingWcharTagToCharConv>
    Normalizer;

// A value loses its quotes when it starts and ends with the same kind. The mixed pair in c, the
// lone quote in d and the closing quote in f stay. The two quotes in e are a full pair and give an
// empty value, while the single character in d cannot serve as both ends.
TEST(HtmlNormalizerTest, QuotesAreStrippedOnlyInMatchingPairs) {
  RecordingProcessor processor;
  Normalizer normalizer(&processor);
  normalizer.on_tag_start(L"x", {{L"a", L"\"v\""},
                                 {L"b", L"'v'"},
                                 {L"c", L"\"v'"},
                                 {L"d", L"\""},
                                 {L"e", L"''"},
                                 {L"f", L"v\""}});
  EXPECT_THAT(processor.events, ElementsAre("start:x a=v b=v c=\"v' d=\" e= f=v\""));
}

// Skipped tags set or clear one flag, and the last one before the next text wins. div sets it and
// b clears it, so "a" and "b" join as "ab"; hr sets it again, so "c" follows a space and the text
// is "ab c".
TEST(HtmlNormalizerTest, SeparatorIsOverwrittenNotAdded) {
  RecordingProcessor processor;
  processor.accepted = {"p"};
  Normalizer normalizer(&processor);
  normalizer.on_text(L"a", 1);
  normalizer.on_tag_start(L"div", {});  // separator on
  normalizer.on_tag_start(L"b", {});    // an inline tag clears it again
  normalizer.on_text(L"b", 1);
  normalizer.on_tag_start(L"hr", {});  // void and skipped: on
  normalizer.on_text(L"c", 1);
  // p is the one accepted tag, so the collected text is flushed here, ahead of its start event.
  normalizer.on_tag_start(L"p", {});
  EXPECT_THAT(processor.events, ElementsAre("text:ab c", "start:p"));
}

// The processor accepts any tag here, so it is the names themselves that stop the events. Such
// tags must not enter the list of open elements either.
TEST(HtmlNormalizerTest, EmptyAndBangNamesAreIgnored) {
  RecordingProcessor processor;
  Normalizer normalizer(&processor);
  normalizer.on_tag_start(L"", {});
  normalizer.on_tag_start(L"!--", {});
  normalizer.on_tag_start(L"!doctype", {});
  normalizer.on_tag_end(L"");
  EXPECT_TRUE(processor.events.empty());
  EXPECT_TRUE(normalizer.openElements().empty());
}

// Script text goes straight to its callback, even with length 0, which gives the bare "script:"
// event. The "t" received before it is still pending at the end.
TEST(HtmlNormalizerTest, ScriptTextDoesNotFlushPendingText) {
  RecordingProcessor processor;
  Normalizer normalizer(&processor);
  normalizer.on_text(L"t", 1);
  normalizer.on_script_text(L"", 0);
  normalizer.on_script_text(L"s", 1);
  EXPECT_THAT(processor.events, ElementsAre("script:", "script:s"));
  EXPECT_EQ(processor.pending, "t");
}

TEST(HtmlTagTablesTest, TablesAreSortedAndSized) {
  // Neighbours must be strictly ascending, so a duplicate fails as well as a wrong order. Tables
  // with fewer than two entries pass.
  const auto sorted = [](const tarnex::tcx::TagTable& t) {
    for (auto p = t.first; p + 1 < t.last; ++p) {
      if (std::strcmp(p[0], p[1]) >= 0) return false;
    }
    return true;
  };
  EXPECT_EQ(tarnex::tcx::inlineTags.size(), 11u);
  EXPECT_EQ(tarnex::tcx::voidTags.size(), 17u);
  EXPECT_EQ(tarnex::tcx::blockTags.size(), 31u);
  EXPECT_TRUE(sorted(tarnex::tcx::inlineTags));
  EXPECT_TRUE(sorted(tarnex::tcx::voidTags));
  EXPECT_TRUE(sorted(tarnex::tcx::blockTags));
  const tarnex::tcx::ClosingRule* a = tarnex::tcx::findClosingRule("a");
  const tarnex::tcx::ClosingRule* p = tarnex::tcx::findClosingRule("p");
  // These two checks must stop the test, because the lines below dereference both rules.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a->last - a->first, 1);
  // The list for p has 30 entries and contains "p" itself but not "a". A tag without a rule, such
  // as div, gives a null pointer.
  EXPECT_EQ(p->last - p->first, 30);
  EXPECT_TRUE(tarnex::tcx::isTagInTable("p", p->first, p->last));
  EXPECT_FALSE(tarnex::tcx::isTagInTable("a", p->first, p->last));
  EXPECT_EQ(tarnex::tcx::findClosingRule("div"), nullptr);
  // A NUL byte is part of the name.
  EXPECT_FALSE(tarnex::tcx::isTagInTable(std::string("br\0x", 4), tarnex::tcx::voidTags));
}

TEST(TagNameConvTest, NamesAndText) {
  using Conv = tarnex::tcx::TruncatingWcharTagToCharConv;
  EXPECT_EQ(Conv::name(L"DiV"), "div");
  // Tests both edges of the kept range: -128 and 255 keep their low byte, 0x80 and 0xFF, while
  // -129 and 256 lie just outside and become 0xFF.
  EXPECT_EQ(Conv::name(std::wstring{static_cast<wchar_t>(-129), static_cast<wchar_t>(256),
                                    static_cast<wchar_t>(-128), static_cast<wchar_t>(255)}),
            "\xFF\xFF\x80\xFF");
  EXPECT_EQ(Conv::name(std::wstring{static_cast<wchar_t>(0xC9)}), "\xC9");  // not lower-cased
  // Text is cut to the low byte instead, without the 0xFF replacement and without lower-casing:
  // 0x141 becomes 0x41, which is "A", and -1 becomes 0xFF.
  const wchar_t text[] = {L'A', static_cast<wchar_t>(0x141), static_cast<wchar_t>(-1)};
  EXPECT_EQ(Conv::text(text, 3), "A\x41\xFF");
}

}  // namespace
}  // namespace rzk::test
