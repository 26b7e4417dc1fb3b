// MD5 against the RFC 1321 test suite and against OpenSSL over every length
// around the padding boundaries; the URL key fold of a known digest.

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "url_database/hash/url_key.h"
#include "url_database/url/md5.h"
#include "url_database/url/md5_lanes.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string OurDigest(const std::string& text) {
  um::MD5::State state;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  um::MD5::Digest(state, p, p + text.size());
  uint8_t out[16];
  um::MD5::Bytes(state, out);
  return Hex(out, 16);
}

std::string OpenSSLDigest(const std::string& text) {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(1, EVP_Digest(text.data(), text.size(), out, &size, EVP_md5(), nullptr));
  return Hex(out, size);
}

TEST(UrlMD5, RFC1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.digest, OurDigest(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(c.digest, OpenSSLDigest(c.text)) << '"' << c.text << '"';
  }
}

TEST(UrlMD5, MatchesOpenSSLAtEveryLengthUpTo300) {
  // Covers the one- and two-block paddings (55/56, 63/64, 119/120 bytes)
  // and bytes of every value, NUL and high bytes included.
  std::mt19937 random(1321);
  std::string text;
  for (size_t length = 0; length <= 300; ++length) {
    EXPECT_EQ(OpenSSLDigest(text), OurDigest(text)) << "length " << length;
    text.push_back(static_cast<char>(random() & 0xFF));
  }
}

TEST(UrlMD5, LargeInput) {
  std::string text(1 << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 131);
  EXPECT_EQ(OpenSSLDigest(text), OurDigest(text));
}

TEST(UrlMD5, LanesMatchThePlainDigest) {
  // Every lane count, every short size, and longer inputs mixed in (they
  // take the plain path).
  std::mt19937 random(8);
  for (int round = 0; round < 400; ++round) {
    const size_t n = 1 + round % um::MD5Lanes::kLanes;
    std::string inputs[um::MD5Lanes::kLanes];
    const uint8_t* begins[um::MD5Lanes::kLanes];
    size_t sizes[um::MD5Lanes::kLanes];
    for (size_t i = 0; i < n; ++i) {
      const size_t size = round % 10 == 9 && i == 0 ? 56 + random() % 100 : random() % 56;
      for (size_t k = 0; k < size; ++k) inputs[i].push_back(static_cast<char>(random()));
      begins[i] = reinterpret_cast<const uint8_t*>(inputs[i].data());
      sizes[i] = size;
    }
    um::MD5::State digests[um::MD5Lanes::kLanes];
    um::MD5Lanes::Digest(begins, sizes, n, digests);
    for (size_t i = 0; i < n; ++i) {
      um::MD5::State expected;
      um::MD5::Digest(expected, begins[i], begins[i] + sizes[i]);
      for (int w = 0; w < 4; ++w) {
        ASSERT_EQ(expected[w], digests[i][w]) << "round " << round << " lane " << i;
      }
    }
  }
}

TEST(UrlMD5, EveryLanePathMatchesThePlainDigest) {
  // Each supported path, each lane count, every size from 0 to 260 (the
  // padding edges 55/56, 63/64, 119/120 and the four-block limit 247/248 of
  // the wide lanes among them) in every lane, beside inputs of other sizes.
  // The inputs sit at the end of their buffers, so a read past one would
  // show under the address sanitizer.
  using Path = um::MD5Lanes::Path;
  constexpr size_t kLargest = 260;
  std::mt19937 random(16);
  std::unique_ptr<uint8_t[]> buffers[um::MD5Lanes::kLanes];
  for (const Path path : {Path::kPlain, Path::kAVX2, Path::kAVX512}) {
    if (!um::MD5Lanes::Supported(path)) continue;
    for (size_t size = 0; size <= kLargest; ++size) {
      for (size_t n = 1; n <= um::MD5Lanes::kLanes; ++n) {
        const uint8_t* begins[um::MD5Lanes::kLanes];
        size_t sizes[um::MD5Lanes::kLanes];
        for (size_t i = 0; i < n; ++i) {
          sizes[i] = i == size % n ? size : (size * 7 + i * 37) % (kLargest + 1);
          buffers[i].reset(new uint8_t[sizes[i]]);
          for (size_t k = 0; k < sizes[i]; ++k) buffers[i][k] = static_cast<uint8_t>(random());
          begins[i] = buffers[i].get();
        }
        um::MD5::State digests[um::MD5Lanes::kLanes];
        um::MD5Lanes::DigestOn(path, begins, sizes, n, digests);
        for (size_t i = 0; i < n; ++i) {
          um::MD5::State expected;
          um::MD5::Digest(expected, begins[i], begins[i] + sizes[i]);
          for (int w = 0; w < 4; ++w) {
            ASSERT_EQ(expected[w], digests[i][w])
                << "path " << static_cast<int>(path) << " size " << sizes[i] << " lanes " << n
                << " lane " << i;
          }
        }
      }
    }
  }
}

TEST(UrlKey, FoldsDigestHalves) {
  const std::string abc = "abc";
  EXPECT_EQ(0xc2303314e56f9746ull, um::db::URLKey::Compute(abc.data(), abc.data() + 3));

  // The fold is the xor of the digest's two little-endian halves; checked
  // against OpenSSL's digest for a URL-like slice.
  const std::string slice = "a.b.c.d/x/y";
  uint8_t d[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_EQ(1, EVP_Digest(slice.data(), slice.size(), d, &size, EVP_md5(), nullptr));
  uint64_t lo = 0, hi = 0;
  for (int i = 7; i >= 0; --i) {
    lo = (lo << 8) | d[i];
    hi = (hi << 8) | d[8 + i];
  }
  um::MD5::State state;
  EXPECT_EQ(lo ^ hi, um::db::URLKey::Compute(state, slice.data(), slice.data() + slice.size()));
}

}  // namespace
