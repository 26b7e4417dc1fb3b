// The tokenizer's trace sink: logger prefixes, line flushing, UTF-8
// conversion, and the scanner's warning for a string left unflushed.

#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "markup_tokenizer/html_parser.h"
#include "markup_tokenizer/trace_stream.h"
#include "tests/markup_tokenizer/markup_event_log.h"

namespace {

// Restores the default logger whatever a test installed.
class TraceSink : public testing::Test {
 protected:
  // Runs after each test body, even one that stopped at a failed assertion. The logger is
  // process-wide, so one left installed would receive the lines of later tests.
  ~TraceSink() override { ap::set_null_trace_logger(); }
};

class RecordingLogger : public ap::TraceLoggerI {
 public:
  // Joins level and text so that one comparison checks both: level 1 with "abc" is kept as
  // "1:abc".
  void write(const std::string& text, int level) override {
    lines.push_back(std::to_string(level) + ":" + text);
  }
  bool is_enabled(int) override { return true; }
  std::vector<std::string> lines;
};

// The parser is declared after the log and so is destroyed first, while the log it points to is
// still alive. At that moment the three characters after the quote have not been delivered.
void DestroyInsideScriptString() {
  rzk::test::EventLog log;
  ap::HtmlParser parser(&log, true);
  rzk::test::FeedBytes(&parser, "<script>x = 'abc");
}

TEST_F(TraceSink, DefaultLoggerIsDisabledAndSilent) {
  EXPECT_FALSE(ap::g_tracer.is_enabled(ap::kTraceWarning));
  testing::internal::CaptureStdout();
  DestroyInsideScriptString();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TraceSink, StdoutLoggerPrintsUnflushedStringWarning) {
  ap::set_stdout_trace_logger();
  testing::internal::CaptureStdout();
  DestroyInsideScriptString();
  // The count covers the pending abc only, not the opening quote.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WRN: SCRIPT STRING 3 chars unflushed\n");
}

TEST_F(TraceSink, FinishedStringWritesNoWarning) {
  ap::set_stdout_trace_logger();
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the parser before the captured output is read.
    rzk::test::EventLog log;
    ap::HtmlParser parser(&log, true);
    // Destroyed inside a string that has delivered everything so far.
    rzk::test::FeedBytes(&parser, "<script>'ab\\n");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Levels 0, 1 and 2 have their own prefixes; an unknown level such as 7 is printed as INF.
TEST_F(TraceSink, StdoutPrefixes) {
  trace_impl::StdoutLogger logger;
  testing::internal::CaptureStdout();
  logger.write("a", 0);
  logger.write("b", 1);
  logger.write("c", 2);
  logger.write("d", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INF: a\nWRN: b\nDBG: c\nINF: d\n");
}

TEST_F(TraceSink, LineSharesLoggerAndFlushesCollectedText) {
  auto logger = boost::make_shared<RecordingLogger>();
  ap::set_trace_logger(logger);
  {
    ap::TraceStream line(ap::g_tracer, 1);
    // The owners are the local pointer, the global tracer and the line. The line's share goes when
    // its scope ends, which leaves two.
    EXPECT_EQ(logger.use_count(), 3);
    line << "n=" << 42 << " " << std::wstring(L"\u00e9");
    // The first flush sends the text and empties it, so the second sends a bare "1:". The "x"
    // added later is never flushed and never arrives.
    line.flush();
    line.flush();
    line.set_debug();
    line << "x";
    // Destroying a line does not send it.
  }
  EXPECT_EQ(logger->lines, (std::vector<std::string>{"1:n=42 \xC3\xA9", "1:"}));
  EXPECT_EQ(logger.use_count(), 2);
}

TEST_F(TraceSink, LineWithoutLoggerIsDisabled) {
  ap::TraceStream line(0, boost::shared_ptr<ap::TraceLoggerI>());
  EXPECT_FALSE(line.is_enabled(0));
}

TEST(ToUtf8, Conversions) {
  EXPECT_EQ(ap::to_utf8(L"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(ap::to_utf8(L"a\U0001F600"), "a\xF0\x9F\x98\x80");
  // One unpaired surrogate empties the whole result, including the valid "ab" before it. A
  // negative unit does the same; -62 is what byte 0xC2 becomes when widened through signed char.
  EXPECT_EQ(ap::to_utf8(std::wstring(L"ab") + static_cast<wchar_t>(0xD800)), "");
  EXPECT_EQ(ap::to_utf8(std::wstring(L"ab") + static_cast<wchar_t>(-62)), "");
  EXPECT_EQ(ap::to_utf8(L""), "");
  // A 31-bit value takes the old six-byte form: 1 bit in the lead byte and 5 x 6 in the rest.
  EXPECT_EQ(ap::to_utf8(std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))).size(), 6u);
}

}  // namespace
