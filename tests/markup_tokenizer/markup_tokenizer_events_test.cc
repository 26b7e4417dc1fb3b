// Event logs of the HTML tokenizer and the JavaScript string scanner over
// their edge cases, fed whole and split into two chunks at every position,
// each through the byte-at-a-time feed and the bulk feed; the bulk feed's
// stop flag against the byte at which the byte feed delivers each event.

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup_tokenizer/html_parser.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

using rzk::test::EventLog;
using rzk::test::Feeder;
using rzk::test::FeedBytes;
using rzk::test::kFeeders;
using Events = std::vector<std::string>;

// Pins the exact events the tokenizer reports for small HTML and script inputs, however the bytes
// are cut up. Two tables pair an input with its expected log, and the parameterised tests replay
// each case whole, split in two, in small bulk chunks and with a stop flag raised at an event.
// Each run has its own parser and log, so no state passes between runs. The plain tests cover what
// the tables don't: flushing midway, scripts switched off, destruction, a null handler and unusual
// character values.
struct Case {
  const char* name;
  std::string input;
  Events expected;  // after feeding everything and one flush()
};

// Failure messages and test listings name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Repeat(char ch, size_t count) { return std::string(count, ch); }

std::string Script(const std::string& code) { return "<script>" + code + "</script>"; }

// A script element whose only events are its string pieces.
Events ScriptEvents(Events pieces) {
  Events events{"S:script"};
  events.insert(events.end(), pieces.begin(), pieces.end());
  events.push_back("E:script");
  return events;
}

// Tag names keep their spelling while attribute names are lowered, and quotes stay part of a
// value. A tag name is cut at 1024 characters, but text is split: 3000 characters give pieces of
// 1024, 1024 and 952. The end event of a script or style element is in lower case however the
// input spells it.
std::vector<Case> HtmlCases() {
  return {
      {"empty_tag", "<>", {"S:"}},
      {"empty_end_tag", "</>", {"E:"}},
      {"end_tag", "x</div>y", {"T:x", "E:div", "T:y"}},
      {"self_closing", "<br/>", {"S:br", "E:br"}},
      {"self_closing_blank", "<br />", {"S:br", "E:br"}},
      {"slash_then_blank_is_a_name", "<br/ >", {"S:br/"}},
      {"attributes", "<A HREF=\"X\" Alt=y disabled>", {"S:A|href=\"X\"|alt=y|disabled="}},
      {"empty_unquoted_value_self_closes", "<a href=/>", {"S:a|href=", "E:a"}},
      {"slash_inside_value", "<a href=x/y>", {"S:a|href=x/y"}},
      {"gt_inside_double_quotes", "<a title=\"x>y\">z", {"S:a|title=\"x>y\"", "T:z"}},
      {"gt_inside_single_quotes", "<a title='x>\"y'>", {"S:a|title='x>\"y'"}},
      {"quoted_value_self_closes", "<img src=\"a\"/>", {"S:img|src=\"a\"", "E:img"}},
      {"empty_attribute_name", "<a =x>", {"S:a|=x"}},
      {"slash_before_blank_in_attributes", "<a b/ >", {"S:a|b=", "E:a"}},
      {"slash_value_before_blank", "<a b=c/ d/>", {"S:a|b=c/|d=", "E:a"}},
      {"blanks_around_equals", "<a  b = c\td\n=\r'e' >", {"S:a|b=c|d='e'"}},
      {"value_then_name", "<a b=1 c>", {"S:a|b=1|c="}},
      {"no_entity_decoding", "a&amp;<b c=&lt;>", {"T:a&amp;", "S:b|c=&lt;"}},
      {"long_tag_name_cut", "<" + Repeat('n', 1500) + " a=b>", {"S:" + Repeat('n', 1024) + "|a=b"}},
      {"tag_name_of_exactly_1024", "<" + Repeat('n', 1024) + ">", {"S:" + Repeat('n', 1024)}},
      {"text_in_runs_of_1024",
       Repeat('t', 3000) + "<p>",
       {"T:" + Repeat('t', 1024), "T:" + Repeat('t', 1024), "T:" + Repeat('t', 952), "S:p"}},
      {"text_of_exactly_1024", Repeat('t', 1024) + "<p>", {"T:" + Repeat('t', 1024), "S:p"}},
      {"pending_text_at_flush", "<p>abc", {"S:p", "T:abc"}},
      {"comment_closed_at_once", "<!-->x", {"S:!--", "T:x"}},
      {"comment_with_dashes", "<!-- a -- b --->z", {"S:!--", "T:z"}},
      {"comment_with_tags", "<!-- <p> -- > -->z", {"S:!--", "T:z"}},
      {"comment_triple_dash", "<!--->z", {"S:!--", "T:z"}},
      {"doctype", "<!DOCTYPE html>", {"S:!DOCTYPE|html="}},
      {"blank_after_lt", "a < b > c", {"T:a ", "S:|b=", "T: c"}},
      {"mixed_case_script", "<ScRiPt>x='1'</sCrIpT>z", {"S:ScRiPt", "J:1'", "E:script", "T:z"}},
      {"upper_script", "<SCRIPT>\"q\"</SCRIPT>", {"S:SCRIPT", "J:q\"", "E:script"}},
      {"script_close_with_blank_is_content",
       "<script>\"</script >\"</script>",
       {"S:script", "J:</script >\"", "E:script"}},
      {"near_miss_script_close",
       "<script>\"</scrip></scripts>\"</script>",
       {"S:script", "J:</scrip></scripts>\"", "E:script"}},
      {"lt_in_script_is_content", "<script>\"a<b\"</script>", {"S:script", "J:a<b\"", "E:script"}},
      {"script_end_tag_starts_nothing", "</script>\"x\"", {"E:script", "T:\"x\""}},
      {"self_closing_script_is_no_element", "<script/>\"x\"", {"S:script", "E:script", "T:\"x\""}},
      {"script_with_attributes",
       "<script src=a>\"x\"</script>",
       {"S:script|src=a", "J:x\"", "E:script"}},
      {"scripts_near_miss_name", "<scripts>\"x\"", {"S:scripts", "T:\"x\""}},
      {"script_at_end_of_input", "<script>", {"S:script"}},
      {"style_skipped", "<style>p{}</style>", {"S:style", "E:style"}},
      {"mixed_case_style", "<sTyLe>a\"b\"</StYlE>c", {"S:sTyLe", "E:style", "T:c"}},
      {"near_miss_style_close",
       "<style>a</styl></style >b</style>c",
       {"S:style", "E:style", "T:c"}},
      {"string_left_open_at_close", "<script>\"abc</script>", {"S:script", "E:script", "J:abc"}},
      {"second_script_gets_fresh_scanner",
       "<script>x=/</script><script>\"a\"</script>",
       {"S:script", "E:script", "S:script", "J:a\"", "E:script"}},
  };
}

std::vector<Case> ScriptCases() {
  return {
      {"simple_string", Script("s = \"abc\";"), ScriptEvents({"J:abc\""})},
      {"empty_string", Script("s = \"\";"), ScriptEvents({"J:\""})},
      {"escaped_quote", Script("'it\\'s'"), ScriptEvents({"J:it", "J:'", "J:s'"})},
      {"escape_n", Script("\"\\n\""), ScriptEvents({"J:", "J:\\x{a}", "J:\""})},
      {"escapes_b_r_t", Script("'\\b\\r\\t'"),
       ScriptEvents({"J:", "J:\\x{8}", "J:", "J:\\x{d}", "J:", "J:\\x{9}", "J:'"})},
      {"escaped_backslash", Script("'a\\\\b'"), ScriptEvents({"J:a", "J:\\x{5c}", "J:b'"})},
      {"unicode_escape", Script("\"\\u0041\""), ScriptEvents({"J:", "J:A", "J:\""})},
      {"unicode_escape_lower_hex", Script("\"\\u00e9\""),
       ScriptEvents({"J:", "J:\\x{e9}", "J:\""})},
      {"unicode_surrogate_unpaired", Script("\"\\uD800\""),
       ScriptEvents({"J:", "J:\\x{d800}", "J:\""})},
      {"unicode_escape_fifth_digit", Script("\"\\u00411\""), ScriptEvents({"J:", "J:A", "J:1\""})},
      {"broken_unicode_escape", Script("\"\\u00e\"x\""),
       ScriptEvents({"J:", "J:\\x{5c}u", "J:00e", "J:\"", "J:x\""})},
      {"broken_unicode_escape_no_digits", Script("\"\\ug\""),
       ScriptEvents({"J:", "J:\\x{5c}u", "J:g", "J:\""})},
      {"broken_unicode_escape_then_escape", Script("'\\u1\\n'"),
       ScriptEvents({"J:", "J:\\x{5c}u", "J:1", "J:\\x{5c}", "J:n'"})},
      {"hex_escape_not_decoded", Script("\"\\x41\""), ScriptEvents({"J:", "J:x", "J:41\""})},
      {"long_string_in_pieces", Script("'" + Repeat('s', 2500) + "'"),
       ScriptEvents(
           {"J:" + Repeat('s', 1024), "J:" + Repeat('s', 1024), "J:" + Repeat('s', 452) + "'"})},
      {"line_feed_inside_string", Script("'a\nb'"), ScriptEvents({"J:a\\x{a}b'"})},
      {"division_chain", Script("a = b / c / d; x = (1) / \"2\""), ScriptEvents({"J:2\""})},
      {"quote_inside_regexp", Script("x = /a\"b/;"), ScriptEvents({})},
      {"escaped_slash_in_regexp", Script("x = /a\\/\"b/; 'c'"), ScriptEvents({"J:c'"})},
      {"regexp_ends_at_line_feed", Script("x = /a\n'c'"), ScriptEvents({"J:c'"})},
      {"regexp_at_start", Script("/\"a\"/"), ScriptEvents({})},
      {"regexp_after_paren", Script("f(/'/)"), ScriptEvents({})},
      {"division_after_return", Script("return /\"x\"/"), ScriptEvents({"J:x\""})},
      {"division_after_identifier", Script("a/'b'/c"), ScriptEvents({"J:b'"})},
      {"regexp_after_string", Script("x = 'a' /'b'/"), ScriptEvents({"J:a'"})},
      {"regexp_after_comment", Script("a /**/ /'b'/"), ScriptEvents({})},
      {"line_comment", Script("// \"x\"\n\"y\""), ScriptEvents({"J:y\""})},
      {"line_comment_only_ends_at_line_feed", Script("// \"x\"\r'z'"), ScriptEvents({})},
      {"block_comment", Script("/* \"x\" */\"y\""), ScriptEvents({"J:y\""})},
      {"block_comment_star_slash", Script("/*/ 'x' **/'y'"), ScriptEvents({"J:y'"})},
      {"broken_u_left_at_close", Script("\"\\u12"), ScriptEvents({"J:"})},
      {"escape_left_at_close", Script("'ab\\"), ScriptEvents({"J:ab"})},
  };
}

Events RunWhole(const std::string& input, const Feeder& feeder = kFeeders[0]) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  feeder.feed(&parser, input.data(), input.size());
  parser.flush();
  return log.events;
}

// Feeds the input in chunks that end at `splits` from a scratch buffer that
// is overwritten after each chunk: nothing may refer back to fed characters.
Events RunChunked(const std::string& input, const std::vector<size_t>& splits,
                  const Feeder& feeder) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  // The extra byte keeps the buffer nonempty, so memcpy and memset get a valid pointer even for
  // empty input.
  std::vector<char> scratch(input.size() + 1);
  size_t at = 0;
  // Splits must not decrease and must end with input.size(), or the tail is never fed. Equal
  // neighbours give a chunk of zero bytes.
  for (size_t split : splits) {
    const size_t size = split - at;
    std::memcpy(scratch.data(), input.data() + at, size);
    feeder.feed(&parser, scratch.data(), size);
    // A stale read would see the start of a tag, which changes the log.
    std::memset(scratch.data(), '<', scratch.size());
    at = split;
  }
  parser.flush();
  return log.events;
}

class TokenizerEvents : public testing::TestWithParam<Case> {};

TEST_P(TokenizerEvents, Whole) {
  for (const Feeder& feeder : kFeeders) {
    SCOPED_TRACE(feeder.name);
    EventLog log;
    ap::HtmlParser parser(&log, true);
    feeder.feed(&parser, GetParam().input.data(), GetParam().input.size());
    parser.flush();
    EXPECT_EQ(log.events, GetParam().expected);
    // The deepest HTML stacks fit in the inline block.
    EXPECT_EQ(parser.impl().overflow_blocks_taken(), 0u);
  }
}

TEST_P(TokenizerEvents, SplitAtEveryPosition) {
  const std::string& input = GetParam().input;
  for (const Feeder& feeder : kFeeders) {
    SCOPED_TRACE(feeder.name);
    // Both ends are included: split 0 puts an empty chunk first, split input.size() puts one last.
    for (size_t split = 0; split <= input.size(); ++split) {
      ASSERT_EQ(RunChunked(input, {split, input.size()}, feeder), GetParam().expected)
          << "split at " << split;
    }
  }
}

// Bulk chunks of every size from 1 to 9 bytes.
TEST_P(TokenizerEvents, BulkInChunksOfEverySize) {
  const std::string& input = GetParam().input;
  for (size_t size = 1; size <= 9; ++size) {
    std::vector<size_t> splits;
    // For 5 bytes and size 2 this gives 2 and 4, then the line below adds 5. The strict bound
    // keeps the end from being listed twice.
    for (size_t at = size; at < input.size(); at += size) splits.push_back(at);
    splits.push_back(input.size());
    ASSERT_EQ(RunChunked(input, splits, kFeeders[1]), GetParam().expected) << "chunks of " << size;
  }
}

// Records which byte each event arrives at, and raises a flag at one event.
class StoppingLog : public EventLog {
 public:
  explicit StoppingLog(size_t stop_at) : stop_at_(stop_at) {}
  std::uint8_t stop = 0;
  // Only the reference run advances this, so the positions in bytes have a meaning there alone.
  size_t current_byte = 0;
  std::vector<size_t> bytes;  // per event

 protected:
  void Record(std::string event) override {
    // Checked before the event is stored, so events.size() is this event's index, counted from 0.
    // It equals stop_at_ just once, so a cleared flag isn't raised again.
    if (events.size() == stop_at_) stop = 1;
    bytes.push_back(current_byte);
    EventLog::Record(std::move(event));
  }

 private:
  size_t stop_at_;
};

// A flag raised at event k makes the bulk feed return right after the byte
// that delivered event k; feeding on from there gives the whole log.
TEST_P(TokenizerEvents, BulkStopsAfterTheByteOfTheEvent) {
  const std::string& input = GetParam().input;
  StoppingLog reference(SIZE_MAX);
  {
    // No flush here: text still pending at the end has no byte to stop at. In
    // pending_text_at_flush only the tag start, at byte 2, is recorded.
    ap::HtmlParser parser(&reference, true);
    for (; reference.current_byte < input.size(); ++reference.current_byte)
      parser.feed(rzk::test::Widen(input[reference.current_byte]));
  }
  for (size_t k = 0; k < reference.bytes.size(); ++k) {
    StoppingLog log(k);
    ap::HtmlParser parser(&log, true);
    const size_t fed = parser.feed(input.data(), input.size(), &log.stop);
    // Turns an index into a count. In self_closing both events arrive with the last byte, index 4,
    // so k = 0 and k = 1 both expect 5, and the second event is still delivered before the return.
    const size_t expected = reference.bytes[k] + 1;
    ASSERT_EQ(fed, expected) << "event " << k;
    // Left raised, the flag would end the next feed after one byte.
    log.stop = 0;
    ASSERT_EQ(parser.feed(input.data() + fed, input.size() - fed, &log.stop), input.size() - fed);
    parser.flush();
    ASSERT_EQ(log.events, GetParam().expected) << "event " << k;
  }
}

// The flag takes effect after a byte, not before it, so repeated calls make progress even while it
// is raised. With no bytes the result is 0.
TEST(HtmlParser, BulkStopFlagAlreadyRaisedFeedsOneByte) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  const std::uint8_t stop = 1;
  EXPECT_EQ(parser.feed("ab<p>", 5, &stop), 1u);
  EXPECT_EQ(parser.feed("", 0, &stop), 0u);
}

// GoogleTest builds test names from this, so case names may hold just letters, digits and
// underscores and must be unique within their table.
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Html, TokenizerEvents, testing::ValuesIn(HtmlCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Script, TokenizerEvents, testing::ValuesIn(ScriptCases()), CaseName);

// A flush empties the text buffer but leaves the parser in text: the second one adds nothing, and
// d later comes out alone, not as abcd.
TEST(HtmlParser, FlushDeliversPendingTextOnce) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  FeedBytes(&parser, "<p>abc");
  EXPECT_EQ(log.events, Events{"S:p"});
  parser.flush();
  parser.flush();
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(log.events, (Events{"S:p", "T:abc"}));
  FeedBytes(&parser, "d<i>");
  EXPECT_EQ(log.events, (Events{"S:p", "T:abc", "T:d", "S:i"}));
}

// The string stays open across the flush, so ab comes out without a quote and c with the closing
// one, in place of a single piece.
TEST(HtmlParser, FlushInsideScriptDeliversStringRestAndGoesOn) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  FeedBytes(&parser, "<script>'ab");
  parser.flush();
  FeedBytes(&parser, "c'</script>");
  EXPECT_EQ(log.events, (Events{"S:script", "J:ab", "J:c'", "E:script"}));
}

// Only the J events go away. Script content is still skipped up to the end tag, so the quoted a
// isn't reported as text either.
TEST(HtmlParser, ScriptsOffIgnoresScriptContent) {
  const std::string input = "<script>'a'</script>x";
  for (const Feeder& feeder : kFeeders) {
    SCOPED_TRACE(feeder.name);
    EventLog log;
    ap::HtmlParser parser(&log, false);
    feeder.feed(&parser, input.data(), input.size());
    parser.flush();
    EXPECT_EQ(log.events, (Events{"S:script", "E:script", "T:x"}));
  }
}

TEST(HtmlParser, DestroyDropsPendingText) {
  EventLog log;
  {
    ap::HtmlParser parser(&log, true);
    FeedBytes(&parser, "<p>abc<script>'x");
    // The script's string is still open, so this is string content, not a new tag. It is dropped
    // with the parser and gives no J event.
    FeedBytes(&parser, "<p>abc");
  }
  EXPECT_EQ(log.events, (Events{"S:p", "T:abc", "S:script"}));
}

TEST(HtmlParser, NullHandlerThrows) {
  try {
    ap::HtmlParser parser(nullptr, true);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "HtmlParser(): null handler");
  }
}

// Bytes 0x80-0xFF arrive as negative characters: ordinary characters in
// every state, never taken for blanks, quotes, letters or hexadecimal digits.
TEST(HtmlParser, NegativeCharactersAreOrdinary) {
  const std::string input =
      "\xC3\xA9<p\xA0 \xC9\xE9=\xFF\x89 a=\"\xA2\">\xFF"
      "<\xBC\xBE>"
      "<script>'\xE9\\\xE9\\u00\xE6'/\xAF/</script>"
      "<!-- \xAD\xAD\xBE -->";
  const Events expected = {
      "T:\\x{ffffffc3}\\x{ffffffa9}",
      "S:p\\x{ffffffa0}|\\x{ffffffc9}\\x{ffffffe9}=\\x{ffffffff}\\x{ffffff89}|a=\"\\x{ffffffa2}\"",
      "T:\\x{ffffffff}",
      "S:\\x{ffffffbc}\\x{ffffffbe}",
      "S:script",
      "J:\\x{ffffffe9}",
      "J:\\x{ffffffe9}",
      "J:",
      "J:\\x{5c}u",
      "J:00",
      "J:\\x{ffffffe6}",
      "J:'",
      "E:script",
      "S:!--",
  };
  for (const Feeder& feeder : kFeeders) {
    SCOPED_TRACE(feeder.name);
    EXPECT_EQ(RunWhole(input, feeder), expected);
  }
}

// Every 32-bit value, not only sign-extended bytes, goes through unchanged.
TEST(HtmlParser, ExtremeCharacterValues) {
  EventLog log;
  ap::HtmlParser parser(&log, true);
  // These need the single-character feed, since bulk bytes can't carry them. -1 and 0 are content,
  // not end markers, and all five values form one text event at the flush.
  const wchar_t values[] = {static_cast<wchar_t>(0x80000000), -1, 0x7FFFFFFF, 0x10FFFF, 0};
  for (wchar_t ch : values) parser.feed(ch);
  parser.flush();
  EXPECT_EQ(log.events, Events{"T:\\x{80000000}\\x{ffffffff}\\x{7fffffff}\\x{10ffff}\\x{0}"});
}

}  // namespace
