// The URL split and the IPv4 host check.

#include <string>

#include <gtest/gtest.h>

#include "url_database/url/parsed_url.h"

namespace {

using URL = um::StringParsedURL;
using P = URL::Property;

// Spelled as uint32_t so that rows can OR them together and compare the result with `flags`
// directly.
constexpr uint32_t kScheme = P::Scheme, kSign = P::SchemeSign, kUser = P::UserInfo, kPort = P::Port,
                   kPortNonDigit = P::PortNonDigit, kIP = P::IPHost, kIPOdd = P::IPNonCanonical;

// One row of the split table. `flags` is compared whole, so an unexpected bit fails the row just
// as a missing one does.
struct SplitCase {
  const char* text;
  const char* host;
  const char* rest;
  uint32_t flags;
  const char* scheme;    // checked when Scheme is set
  uint32_t slashCount;   // checked when Scheme is set
  const char* userInfo;  // checked when UserInfo is set
  const char* port;      // checked when Port is set
};

TEST(UrlParser, SplitTable) {
  const SplitCase kCases[] = {
      {"", "", "", 0, "", 0, "", ""},
      {"http://a.b.c.d/x/y?z", "a.b.c.d", "/x/y?z", kScheme, "http", 2, "", ""},
      {"HTTP://u@Host:81//Path/?q#f", "Host", "//Path/?q#f", kScheme | kUser | kPort, "HTTP", 2,
       "u", "81"},
      {"c.d/a", "c.d", "/a", 0, "", 0, "", ""},
      {"//c.d/a", "", "//c.d/a", 0, "", 0, "", ""},
      {"http://[::1]:80/", "[::1]", "/", kScheme | kPort, "http", 2, "", "80"},
      {"http://10.0.0.1/", "10.0.0.1", "/", kScheme | kIP | kIPOdd, "http", 2, "", ""},
      {"http://192.168.1.20/", "192.168.1.20", "/", kScheme | kIP, "http", 2, "", ""},
      {"http://0x7f.1/", "0x7f.1", "/", kScheme | kIP | kIPOdd, "http", 2, "", ""},
      // Host and port without a scheme: the name is taken for the scheme.
      {"host:81/x", "81", "/x", kScheme | kIP | kIPOdd, "host", 0, "", ""},
      {"http://a@b@c/", "b@c", "/", kScheme | kUser, "http", 2, "a", ""},
      {"svn+ssh://h/", "h", "/", kScheme | kSign, "svn+ssh", 2, "", ""},
      {"a.b://h/", "a.b", "//h/", kPort, "", 0, "", ""},
      {"http://host:80a/", "host", "/", kScheme | kPort | kPortNonDigit, "http", 2, "", "80a"},
      {"http:///x", "x", "", kScheme, "http", 3, "", ""},
      {"mailto:x@y", "y", "", kScheme | kUser, "mailto", 0, "x", ""},
      // The port takes colons; a bracketed host keeps its colons.
      {"http://h:1:2/p", "h", "/p", kScheme | kPort | kPortNonDigit, "http", 2, "", "1:2"},
      {"http://[a:b/c", "[a", "/c", kScheme | kPort | kPortNonDigit, "http", 2, "", "b"},
      {"h?q#f", "h", "?q#f", 0, "", 0, "", ""},
      {"\xc3\xa9.com/\xff", "\xc3\xa9.com", "/\xff", 0, "", 0, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The parsed ranges hold iterators into this string, so it must outlive `url`.
    const std::string text = c.text;
    URL url;
    URL::Parse(url, text.begin(), text.end());
    EXPECT_EQ(c.flags, url.flags);
    EXPECT_EQ(c.host, url.host.str());
    EXPECT_EQ(c.rest, url.rest.str());
    // Checked by iterator, since an empty `rest` would give the same string wherever it stood.
    EXPECT_TRUE(url.rest.last == text.end());
    if (url.Has(P::Scheme)) {
      EXPECT_EQ(c.scheme, url.scheme.str());
      EXPECT_EQ(c.slashCount, url.slashCount);
    } else {
      // Leading slashes without a scheme are not counted: "//c.d/a" keeps them in `rest`.
      EXPECT_EQ(0u, url.slashCount);
    }
    if (url.Has(P::UserInfo)) {
      EXPECT_EQ(c.userInfo, url.userInfo.str());
    }
    if (url.Has(P::Port)) {
      EXPECT_EQ(c.port, url.port.str());
    } else {
      // An absent port is an empty range at the end of the text; the flag tells it from a port
      // that is present but empty.
      EXPECT_TRUE(url.port.first == text.end() && url.port.last == text.end());
    }
  }
}

TEST(UrlParser, EmptyTextHasEveryRangeAtTheEnd) {
  const std::string text;
  URL url;
  URL::Parse(url, text.begin(), text.end());
  EXPECT_EQ(0u, url.flags);
  for (const auto* r :
       {&url.scheme, &url.authority, &url.userInfo, &url.host, &url.port, &url.rest}) {
    EXPECT_TRUE(r->first == text.end() && r->last == text.end());
  }
}

TEST(UrlParser, AuthorityCoversUserHostAndPort) {
  const std::string text = "ftp://me@h.x:21/file";
  URL url;
  URL::Parse(url, text.begin(), text.end());
  EXPECT_EQ("me@h.x:21", url.authority.str());
}

// The last number fills all the bytes left over: after two parts it may reach 65535, after one
// 16777215, and alone 4294967295. A leading 0 means octal, so "0377" (255) passes while "0400"
// (256) and "08" do not. A plain "0" part already makes the address non-canonical.
TEST(UrlParser, IPHostTable) {
  const struct {
    const char* host;
    uint32_t flags;  // IP bits expected
  } kCases[] = {
      {"1.2.3.4", kIP},
      {"0.0.0.0", kIP | kIPOdd},
      {"10.0.0.1", kIP | kIPOdd},
      {"0377.1.1.1", kIP | kIPOdd},
      {"4294967295", kIP | kIPOdd},
      {"0xffffffff", kIP | kIPOdd},
      {"037777777777", kIP | kIPOdd},
      {"1.2.65535", kIP | kIPOdd},
      {"1.16777215", kIP | kIPOdd},
      {"0x7f.0x0.0.0x01", kIP | kIPOdd},
      {"0x000000000001", kIP | kIPOdd},
      {"255.255.255.255", kIP},
      {"0400.1.1.1", 0},
      {"4294967296", 0},
      {"0x100000000", 0},
      {"1.2.3.4.5", 0},
      {"1.2.3.4.", 0},
      {".1.2.3", 0},
      {"1..2", 0},
      {"08.1.1.1", 0},
      {"0X7f.1.1.1", 0},
      {"0x.1.1.1", 0},
      {"1.2.3.256", 0},
      {"256.1.1.1", 0},
      {"1.2.65536", 0},
      {"1.16777216", 0},
      {"[::1]", 0},
      {"1.2.3.4a", 0},
      {"", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    // The "?q" ends the host without a path, which also lets the empty host be tested.
    const std::string text = std::string("http://") + c.host + "?q";
    URL url;
    URL::Parse(url, text.begin(), text.end());
    // Fatal, because the IP bits mean nothing if another host was split off.
    ASSERT_EQ(c.host, url.host.str());
    EXPECT_EQ(c.flags, url.flags & (kIP | kIPOdd));
  }
}

TEST(UrlParser, PointerIterators) {
  const char text[] = "http://1.2.3.4:8/a";
  um::ParsedURL<const char*> url;
  // The - 1 leaves out the terminating NUL, which would otherwise end up in `rest`.
  um::ParsedURL<const char*>::Parse(url, text, text + sizeof text - 1);
  EXPECT_EQ("1.2.3.4", url.host.str());
  EXPECT_EQ("/a", url.rest.str());
  EXPECT_EQ(kScheme | kPort | kIP, url.flags);
}

}  // namespace
