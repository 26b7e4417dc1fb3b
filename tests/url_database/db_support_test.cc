// Library support: UTF-32 to UTF-8, the trace sink and its lines.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/dozo/capturing_logger.h"
#include "url_database/load/load_message.h"
#include "url_database/utf.h"

namespace {

struct UtfCase {
  const char* name;
  // The values are raw 32-bit numbers and not limited to Unicode, since the encoder also accepts
  // larger ones.
  std::vector<uint32_t> input;
  size_t bufferSize;  // with a buffer of this size
  size_t answer;      // its answer; counting answers the same unless noted
  std::string bytes;  // bytes expected at the start of the buffer
};

TEST(UTF32ToUTF8Test, EncodesTableOfCases) {
  // Lengths follow the older UTF-8 scheme of up to 31 bits. Four bytes hold 21 bits, so 0x200000
  // is the first value to need five, and 0x7FFFFFFF is the last that fits in six.
  const UtfCase cases[] = {
      {"mixed lengths", {0x41, 0x20AC, 0x1F600}, 64, 8, "\x41\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"beyond unicode, four bytes", {0x110000}, 64, 4, "\xF4\x90\x80\x80"},
      {"six bytes", {0x7FFFFFFF}, 64, 6, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {"five bytes", {0x200000}, 64, 5, "\xF8\x88\x80\x80\x80"},
      {"BOM kept", {0xFEFF}, 64, 3, "\xEF\xBB\xBF"},
      {"two bytes", {0x7FF}, 2, 2, "\xDF\xBF"},
      {"NUL is a character", {0}, 1, 1, std::string(1, '\0')},
      {"exact room", {0x20AC}, 3, 3, "\xE2\x82\xAC"},
  };
  for (const UtfCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler is not zero, so the NUL case passes only if the encoder really writes its byte.
    std::string buffer(c.bufferSize, '\x55');
    EXPECT_EQ(um::UTF32ToUTF8(c.input.data(), c.input.size(), buffer.data(), buffer.size()),
              c.answer);
    EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes);
    // A null buffer of size 0 asks for the length only. The answer leaves out any terminator:
    // three bytes are enough room for the euro sign.
    EXPECT_EQ(um::UTF32ToUTF8(c.input.data(), c.input.size(), static_cast<char*>(nullptr), 0),
              c.answer);
  }
}

TEST(UTF32ToUTF8Test, FailuresAnswerZero) {
  char buffer[16] = {};
  const uint32_t text[] = {0x41, 0xDC00};
  EXPECT_EQ(um::UTF32ToUTF8(text, 2, buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], 'A');  // written before the surrogate was met
  EXPECT_EQ(um::UTF32ToUTF8(text, 2, static_cast<char*>(nullptr), 0), 0u);

  // Values with the top bit set need 32 bits, one more than six bytes can carry.
  const uint32_t negative[] = {0xFFFFFFFF};
  EXPECT_EQ(um::UTF32ToUTF8(negative, 1, buffer, sizeof buffer), 0u);
  const uint32_t high[] = {0x80000000};
  EXPECT_EQ(um::UTF32ToUTF8(high, 1, static_cast<char*>(nullptr), 0), 0u);
  const uint32_t surrogate[] = {0xD800};
  EXPECT_EQ(um::UTF32ToUTF8(surrogate, 1, buffer, sizeof buffer), 0u);

  const uint32_t euro[] = {0x20AC};
  EXPECT_EQ(um::UTF32ToUTF8(euro, 1, buffer, 2), 0u);  // no room
  // Empty input also answers 0, so a caller can't tell it from a failure by the result.
  EXPECT_EQ(um::UTF32ToUTF8(euro, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(um::UTF32ToUTF8(nullptr, 1, buffer, sizeof buffer), 0u);
  // Size 0 means counting only with a null buffer; with a real one it means no room.
  EXPECT_EQ(um::UTF32ToUTF8(euro, 1, buffer, 0), 0u);
}

TEST(TraceSinkTest, StdoutLoggerPrefixesByLevel) {
  anon::trace::StdoutLogger logger;
  testing::internal::CaptureStdout();
  logger.Write("warned", um::Warning);
  logger.Write("debugged", um::Debug);
  logger.Write("informed", um::Info);
  // A level other than the three named ones falls back to the INF prefix.
  logger.Write("odd level", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WRN: warned\nDBG: debugged\nINF: informed\nINF: odd level\n");
}

TEST(TraceSinkTest, LoadMessagesReachOnlyAnInstalledSink) {
  testing::internal::CaptureStdout();
  // This half needs the global tracer to have no sink, so it has to run before the capture is
  // created.
  um::db::WriteLoadMessage(um::Warning, "DB Load: dropped ", 1u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  rzk::test::ScopedCapture capture;
  // 5000000000 does not fit in 32 bits; cut down, it would print as 705032704.
  um::db::WriteLoadMessage(um::Warning, "DB Load: kept ", uint32_t{42}, ", ", uint64_t{5000000000});
  um::db::WriteLoadMessage(um::Info, "DB Load: info");
  ASSERT_EQ(capture.logger().lines.size(), 2u);
  EXPECT_EQ(capture.logger().lines[0].first, um::Warning);
  EXPECT_EQ(capture.logger().lines[0].second, "DB Load: kept 42, 5000000000");
  EXPECT_EQ(capture.logger().lines[1].first, um::Info);
}

TEST(TraceSinkTest, FlushEmptiesTheLineAndKeepsItUsable) {
  auto logger = boost::make_shared<rzk::test::CapturingLogger>();
  um::SetTraceLogger(logger);
  {
    um::TraceStream line(um::g_tracer, um::Debug);
    line << "one";
    line.Flush();
    line << "two";
    line.Flush();
    // The test's own pointer keeps the logger alive for the checks below. Removing the sink also
    // leaves the global tracer empty for other tests.
    um::SetTraceLogger(boost::shared_ptr<um::TraceLoggerI>());
    line << "three";  // the line keeps its own share of the old sink
    line.Flush();
  }
  // The line has been destroyed by now. Three entries, not four, show that its destruction wrote
  // nothing more after the last Flush.
  ASSERT_EQ(logger->lines.size(), 3u);
  EXPECT_EQ(logger->lines[1].second, "two");
  EXPECT_EQ(logger->lines[2].second, "three");
  EXPECT_FALSE(um::g_tracer.HasSink());
}

}  // namespace
