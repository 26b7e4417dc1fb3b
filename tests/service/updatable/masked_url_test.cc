// Passwords in URLs are masked in trace lines.

#include "service/masked_url.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/host/recording_tracer.h"

namespace rzk::test {
namespace {

std::string Masked(const std::string& url) {
  RecordingTracer tracer;
  oru::TraceRecord record;
  if (oru::OpenTraceRecord(&record, &tracer, 800) == nullptr) return "<no record>";
  oru::TraceStream stream(&record);
  tn::web_content_categorizer_engine::WriteMaskedUrl(stream, url.data(), url.size());
  stream.Flush();
  return tracer.Texts().at(0);
}

TEST(MaskedUrlTest, PasswordOfTheUserInformationIsMasked) {
  struct Case {
    const char* url;
    const char* written;
  };
  const Case cases[] = {
      {"http://user:secret@host/path", "http://user:***@host/path"},
      {"https://u:p@h:8080/a?b=c#d", "https://u:***@h:8080/a?b=c#d"},
      {"ftp://user:@host/", "ftp://user:***@host/"},
      {"http://a:b:c@host", "http://a:***@host"},
      {"http://us@r:pa@ss@host/", "http://us@r:***@host/"},      // the last '@' ends it
      {"user:secret@host/path", "user:***@host/path"},           // no scheme
      {"http://user@host/path", "http://user@host/path"},        // no password
      {"http://host/path?a=b:c@d", "http://host/path?a=b:c@d"},  // '@' after the host
      {"http://host/x:y@z", "http://host/x:y@z"},
      {"http://host:8080/", "http://host:8080/"},
      {"http://host", "http://host"},
      {"", ""},
      {"http://:pw@host", "http://:***@host"},
      {"http://a:b@", "http://a:***@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Masked(c.url), c.written) << c.url;
  }
}

TEST(MaskedUrlTest, OnlyTheCountedBytesAreRead) {
  const char text[] = "http://u:p@host/ and more";
  RecordingTracer tracer;
  oru::TraceRecord record;
  ASSERT_NE(oru::OpenTraceRecord(&record, &tracer, 800), nullptr);
  oru::TraceStream stream(&record);
  tn::web_content_categorizer_engine::WriteMaskedUrl(stream, text, 11);  // "http://u:p@"
  stream.Flush();
  EXPECT_EQ(tracer.Texts().at(0), "http://u:***@");
}

}  // namespace
}  // namespace rzk::test
