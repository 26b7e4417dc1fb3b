// Canonical URL texts, their markers, and the order of the probed slices.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/hash/probe_sequence.h"
#include "url_database/url/canonical_url.h"
#include "url_database/url/parsed_url.h"

namespace {

// Checks how a host and the rest of a URL become one canonical text with four offsets into it, and
// which slices of that text are offered for lookup. Input comes in already split through BuildRaw,
// or as a whole URL that BuildFromText sends through the parser first. The offsets bound the
// lookup: slices start at or after hostOffset and end at or before keyEnd, while the text itself
// may run one final '/' past keyEnd. Tables pin exact results, then a byte sweep and a seeded
// random test check the general rules.
struct Markers {
  uint32_t hostOffset, hostEnd, keyEnd, pathStart;
};

// Takes the host and the rest already split, so a table row can put a byte such as '@' in the host
// without the parser having a say. Sizes go beside the pointers, so a zero byte inside a string is
// passed on like the others.
um::CanonicalURL BuildRaw(const std::string& host, const std::string& rest, bool cutQuery) {
  um::CanonicalURL url;
  url.Build(host.data(), host.size(), rest.data(), rest.size(), cutQuery);
  return url;
}

um::CanonicalURL BuildFromText(const std::string& text, bool cutQuery) {
  um::StringParsedURL parsed;
  um::StringParsedURL::Parse(parsed, text.begin(), text.end());
  um::CanonicalURL url;
  url.Build(parsed, cutQuery);
  return url;
}

TEST(UrlCanonical, TextAndMarkersTable) {
  const struct {
    const char* host;
    const char* rest;
    bool cutQuery;
    // Escapes are decoded before lowercasing and encoding, so "/%41" gives "/a". A raw '?' or '#'
    // ends the path, but a decoded one is plain data: "/%3F%23" keeps its '?' even with the query
    // cut, and its '#' is written as %u0023. Raw slashes at the start of the path shrink to one,
    // while "/%2f" stays two.
    const char* text;
    Markers markers;
  } kCases[] = {
      {"Ab.CD.", "", true, "ab.cd", {0, 5, 5, 5}},
      {"...", "", true, "", {0, 0, 0, 0}},
      {"", "", false, "", {0, 0, 0, 0}},
      {"www.x", "", true, "www.x", {4, 5, 5, 5}},
      {"www.", "", true, "www", {0, 3, 3, 3}},
      {"WWW.A.B", "", true, "www.a.b", {4, 7, 7, 7}},
      {"www", "", true, "www", {0, 3, 3, 3}},
      // An escaped dot at the end is not dropped.
      {"a%2E", "", true, "a.", {0, 2, 2, 2}},
      {"%41.b", "/%41", true, "a.b/a", {0, 3, 5, 4}},
      {"a", "/x%2fy", true, "a/x/y", {0, 1, 5, 2}},
      {"a", "/%20%4%zz%", true, "a/%u0020%4%zz%", {0, 1, 14, 2}},
      {"u@h", "/@", true, "u%u0040h/%u0040", {0, 8, 15, 9}},
      {"\xc3\xa9", "/\x01\x7f", true, "%u00c3%u00a9/%u0001%u007f", {0, 12, 25, 13}},
      {"h", "/\"#x", false, "h/%u0022", {0, 1, 8, 2}},
      {"h",
       "/a b<c>[d]^`{|}",
       true,
       "h/a%u0020b%u003cc%u003e%u005bd%u005d%u005e%u0060%u007b%u007c%u007d",
       {0, 1, 66, 2}},
      {"h", "/!$'()*,-._%26+:;=\\~", true, "h/!$'()*,-._&+:;=\\~", {0, 1, 19, 2}},
      {"c.d", "///a//b/", true, "c.d/a//b/", {0, 3, 8, 4}},
      {"c.d", "/", true, "c.d/", {0, 3, 3, 3}},
      {"c.d", "//", true, "c.d/", {0, 3, 3, 3}},
      {"c.d", "?x", true, "c.d", {0, 3, 3, 3}},
      {"c.d", "?x", false, "c.d?x", {0, 3, 5, 3}},
      {"c.d", "/p?x#f", false, "c.d/p?x", {0, 3, 7, 4}},
      {"c.d", "/p?x/#f", false, "c.d/p?x/", {0, 3, 7, 4}},
      {"c.d", "#f", false, "c.d", {0, 3, 3, 3}},
      {"c.d", "/%3F%23", true, "c.d/?%u0023", {0, 3, 11, 4}},
      {"c.d", "x/", true, "c.dx/", {0, 3, 4, 3}},
      {"c.d", "/%2f", true, "c.d//", {0, 3, 4, 4}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.host) + " | " + c.rest);
    const um::CanonicalURL url = BuildRaw(c.host, c.rest, c.cutQuery);
    EXPECT_EQ(c.text, url.text);
    EXPECT_EQ(c.markers.hostOffset, url.hostOffset);
    EXPECT_EQ(c.markers.hostEnd, url.hostEnd);
    EXPECT_EQ(c.markers.keyEnd, url.keyEnd);
    EXPECT_EQ(c.markers.pathStart, url.pathStart);
  }
}

TEST(UrlCanonical, BuildReusesTheBufferAndResetsMarkers) {
  um::CanonicalURL url = BuildFromText("http://www.a.com/long/path/", true);
  // The temporary string dies at the end of this statement, so the checks below need a URL that
  // keeps its own text. A null rest of size 0 counts as empty. The first build left hostOffset 4
  // and keyEnd 19, which would lie outside the new one-byte text.
  url.Build(std::string("x").data(), 1, nullptr, 0, true);
  EXPECT_EQ("x", url.text);
  EXPECT_EQ(0u, url.hostOffset);
  EXPECT_EQ(1u, url.keyEnd);
  EXPECT_EQ(1u, url.pathStart);
}

TEST(UrlCanonical, AppendPathPutsANameBeforeTheURLsPath) {
  const um::CanonicalURL u = BuildFromText("http://10.0.0.1/Dir/Page/?q", false);
  ASSERT_EQ("10.0.0.1/dir/page/?q", u.text);
  um::CanonicalURL t;
  const std::string name = "WWW.Host.Example.";
  t.SetHost(name.data(), name.data() + name.size());
  // Takes u's bytes from hostEnd to keyEnd, 12 here, so the name's 16 bytes grow to 28. The '/'
  // before "?q" is kept, because it is not the last byte.
  t.AppendPath(u);
  EXPECT_EQ("www.host.example/dir/page/?q", t.text);
  EXPECT_EQ(4u, t.hostOffset);
  EXPECT_EQ(16u, t.hostEnd);
  EXPECT_EQ(t.text.size(), t.keyEnd);
  EXPECT_EQ(17u, t.pathStart);

  // A URL with nothing after its host leaves the name alone; a path of only
  // '/' appends nothing, since keyEnd drops it.
  for (const char* text : {"http://1.2.3.4", "http://1.2.3.4/"}) {
    const um::CanonicalURL bare = BuildFromText(text, true);
    // t still holds the path appended before, so setting the host must drop it along with its
    // markers.
    t.SetHost(name.data(), name.data() + name.size());
    t.AppendPath(bare);
    EXPECT_EQ("www.host.example", t.text);
    EXPECT_EQ(16u, t.keyEnd);
    EXPECT_EQ(16u, t.pathStart);
  }
}

// Collects copies of the offered slices by returning false from the callback, which asks for the
// next one. Empty slices are left out, so a URL without a host needs no blank entry in its
// expected list.
std::vector<std::string> Probes(const um::CanonicalURL& url) {
  std::vector<std::string> slices;
  um::ForEachProbeSlice(url, [&](const char* b, const char* e) {
    if (b != e) slices.emplace_back(b, e);
    return false;
  });
  return slices;
}

using Slices = std::vector<std::string>;

TEST(UrlCanonical, ProbeOrderBothFlavours) {
  const struct {
    const char* url;
    bool cutQuery;
    const char* text;
    // The order is the whole key, the text up to the last '/' before any '?', the host, then
    // parent domains from two labels upward. Without a path the first and the host slice are
    // equal, so "a.b" appears twice. At most nine parents are tried: with twelve labels, a to l,
    // the list ends at "c.d...l" and the eleven-label parent is passed over.
    Slices probes;
  } kCases[] = {
      {"http://a.b.c.d/x/y?z",
       true,
       "a.b.c.d/x/y",
       {"a.b.c.d/x/y", "a.b.c.d/x", "a.b.c.d", "c.d", "b.c.d"}},
      {"http://a.b.c.d/x/y?z",
       false,
       "a.b.c.d/x/y?z",
       {"a.b.c.d/x/y?z", "a.b.c.d/x", "a.b.c.d", "c.d", "b.c.d"}},
      {"http://WWW.Ab.CD//Path/%7Euser/?q=1#top",
       true,
       "www.ab.cd/path/~user/",
       {"ab.cd/path/~user", "ab.cd/path", "ab.cd"}},
      {"http://WWW.Ab.CD//Path/%7Euser/?q=1#top",
       false,
       "www.ab.cd/path/~user/?q=1",
       {"ab.cd/path/~user/?q=1", "ab.cd/path/~user", "ab.cd"}},
      {"http://www.ab.cd", true, "www.ab.cd", {"ab.cd", "ab.cd"}},
      {"localhost/x", true, "localhost/x", {"localhost/x", "localhost"}},
      {"a.b", true, "a.b", {"a.b", "a.b"}},
      {"a.b.c", true, "a.b.c", {"a.b.c", "a.b.c", "b.c"}},
      {"a.b.c/x/", true, "a.b.c/x/", {"a.b.c/x", "a.b.c", "b.c"}},
      // A decoded '?' ends the directory scan even with the query cut.
      {"h.com/a/b%3Fc/d", true, "h.com/a/b?c/d", {"h.com/a/b?c/d", "h.com/a", "h.com"}},
      {"h.com?x/y", false, "h.com?x/y", {"h.com?x/y", "h.com"}},
      {"//only/path", true, "/only/path", {"/only/path", "/only"}},
      {"", true, "", {}},
      {"http://www./x", true, "www/x", {"www/x", "www"}},
      {"a.b.c.d.e.f.g.h.i.j.k.l/p",
       true,
       "a.b.c.d.e.f.g.h.i.j.k.l/p",
       {"a.b.c.d.e.f.g.h.i.j.k.l/p", "a.b.c.d.e.f.g.h.i.j.k.l", "k.l", "j.k.l", "i.j.k.l",
        "h.i.j.k.l", "g.h.i.j.k.l", "f.g.h.i.j.k.l", "e.f.g.h.i.j.k.l", "d.e.f.g.h.i.j.k.l",
        "c.d.e.f.g.h.i.j.k.l"}},
      {"a.b.c.d.e.f.g.h.i.j.k.l/p/q",
       true,
       "a.b.c.d.e.f.g.h.i.j.k.l/p/q",
       {"a.b.c.d.e.f.g.h.i.j.k.l/p/q", "a.b.c.d.e.f.g.h.i.j.k.l/p", "a.b.c.d.e.f.g.h.i.j.k.l",
        "k.l", "j.k.l", "i.j.k.l", "h.i.j.k.l", "g.h.i.j.k.l", "f.g.h.i.j.k.l", "e.f.g.h.i.j.k.l",
        "d.e.f.g.h.i.j.k.l", "c.d.e.f.g.h.i.j.k.l"}},
      {"www.a.b.c", true, "www.a.b.c", {"a.b.c", "a.b.c", "b.c"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.url) + (c.cutQuery ? " (cut)" : " (kept)"));
    const um::CanonicalURL url = BuildFromText(c.url, c.cutQuery);
    EXPECT_EQ(c.text, url.text);
    EXPECT_EQ(c.probes, Probes(url));
  }
}

TEST(UrlCanonical, ProbeSequenceStopsAtTheFirstHit) {
  const um::CanonicalURL url = BuildFromText("http://a.b.c.d/x/y", true);
  Slices seen;
  const bool found = um::ForEachProbeSlice(url, [&](const char* b, const char* e) {
    seen.emplace_back(b, e);
    // True ends the walk and becomes its result, so the parents "c.d" and "b.c.d" are not offered.
    return seen.back() == "a.b.c.d";
  });
  EXPECT_TRUE(found);
  EXPECT_EQ((Slices{"a.b.c.d/x/y", "a.b.c.d/x", "a.b.c.d"}), seen);
}

TEST(UrlCanonical, EveryByteAtEveryPlaceOfALongRunEncodesAsAlone) {
  // Runs of bytes written as they stand are found many at a time: any byte
  // at any place of a run, in the vector part or the tail, must come out as
  // it does alone. No hex digits in the run, so a '%' stays a '%'.
  const std::string run = "xyz-._~!$=\\&;+*(),:'/xyz-._~!$=\\&;+*(),:'/";
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // The 'q' keeps a tested '/' from joining the slash that starts the path, where the two would
    // shrink to one. Cutting 3 bytes removes "h/q" and leaves the encoding of the byte alone.
    const std::string alone = BuildRaw("h", "/q" + byte, false).text.substr(3);
    for (size_t at = 0; at <= run.size(); ++at) {
      const std::string before = run.substr(0, at), after = run.substr(at);
      // A raw '#' starts the fragment, so it and all that follows it vanish from the text.
      const std::string expected = "h/q" + before + (b == '#' ? "" : alone + after);
      ASSERT_EQ(expected, BuildRaw("h", "/q" + before + byte + after, false).text)
          << "byte " << b << " at " << at;
    }
  }
}

TEST(UrlCanonical, MarkersAndBytesHoldForRandomURLs) {
  // Random texts over the bytes that matter to the grammar and the encoder:
  // the markers stay ordered inside the text, no byte that must be escaped
  // is left raw, and every probe slice lies inside the lookup text.
  static const char kBytes[] = "aZ09.-_/:?#@%[]2fF\0 \xc3www";
  // The size is given because the bytes include a zero, at which a plain C string would end. The
  // three 'w's make a "www" prefix likelier.
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  std::mt19937 random(2108);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      // In one round of seven the bytes come from the full range instead of the alphabet.
      text.push_back(round % 7 == 0 ? static_cast<char>(random())
                                    : alphabet[random() % alphabet.size()]);
    }
    for (bool cutQuery : {true, false}) {
      SCOPED_TRACE(testing::PrintToString(text) + (cutQuery ? " cut" : " kept"));
      const um::CanonicalURL url = BuildFromText(text, cutQuery);
      ASSERT_LE(url.hostOffset, url.hostEnd);
      ASSERT_LE(url.hostEnd, url.keyEnd);
      ASSERT_LE(url.keyEnd, url.text.size());
      ASSERT_LE(url.hostEnd, url.pathStart);
      ASSERT_LE(url.pathStart, std::max<size_t>(url.keyEnd, url.hostEnd));
      for (unsigned char c : url.text) {
        ASSERT_FALSE(c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' ||
                     c == '@' || c == '[' || c == ']' || c == '^' || c == '`' || c == '{' ||
                     c == '|' || c == '}' || (c >= 'A' && c <= 'Z'))
            << "raw byte " << static_cast<int>(c) << " in " << url.text;
      }
      int probes = 0;
      um::ForEachProbeSlice(url, [&](const char* b, const char* e) {
        // EXPECT rather than ASSERT, since a failing ASSERT returns no value and the callback must
        // return a bool.
        EXPECT_LE(url.text.data() + url.hostOffset, b);
        EXPECT_LE(b, e);
        EXPECT_LE(e, url.text.data() + url.keyEnd);
        ++probes;
        return false;
      });
      // Whole key, directory, host and nine parents make 12; empty slices count here too.
      EXPECT_LE(probes, 12);
    }
  }
}

}  // namespace
