// The made-up response header of a content session.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/string/basic_string.h"
#include "service/content_session_header.h"

namespace rzk::test {
namespace {

namespace svc = tn::web_content_categorizer_engine;

std::string Header(const std::string& type, std::uint32_t length) {
  const oru::string_t header =
      svc::BuildResponseHeader(oru::string_t(type.data(), type.size()), length);
  return std::string(header.data(), header.size());
}

TEST(ContentSessionHeaderTest, TheHeaderOfAnHtmlResponse) {
  const std::string header = Header("text/html", 1234);
  EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n");
  EXPECT_EQ(header.size(), 66u);
}

TEST(ContentSessionHeaderTest, Cases) {
  const struct {
    std::string type;
    std::uint32_t length;
    const char* header;
  } cases[] = {
      {"", 1234, "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"},
      {"text/html", 0, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"},
      {"text/plain; charset=koi8-r", 4294967295u,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=koi8-r\r\n"
       "Content-Length: 4294967295\r\n\r\n"},
      // The host's value cannot end the line or add lines of its own.
      {"text/html\r\nX-Injected: 1", 5,
       "HTTP/1.1 200 OK\r\nContent-Type: text/htmlX-Injected: 1\r\nContent-Length: 5\r\n\r\n"},
      {"\ntext/html\r", 5,
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n"},
      {"\r\n\r\n", 7, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Header(c.type, c.length), c.header) << c.type;
}

TEST(ContentSessionHeaderTest, OtherBytesOfTheTypeStayAsTheyAre) {
  const std::string type("a\0b\x7f\xff", 5);
  EXPECT_EQ(Header(type, 1),
            "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: 1\r\n\r\n");
}

}  // namespace
}  // namespace rzk::test
