// The URL image and URLs that the URL benchmarks share, so that the engine's
// C interface and the host interface are measured on the same work: 200
// thousand black and 200 thousand white URL hashes and 20 thousand black
// masks over 200 category sets; 256 URLs that mix hash hits, mask hits,
// white and unknown URLs.
//
// Both are built once, on first use, and live for the whole run; reading
// them from several threads is safe.

#ifndef RZK_BENCH_URL_BENCH_CORPUS_H_
#define RZK_BENCH_URL_BENCH_CORPUS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"

namespace rzk::bench {

constexpr int kBlackHashes = 200000;
constexpr int kWhiteHashes = 200000;
constexpr int kBlackMasks = 20000;
constexpr int kSets = 200;

inline std::string BlackHost(int i) { return "bh" + std::to_string(i) + ".example.com"; }
inline std::string WhiteHost(int i) { return "wh" + std::to_string(i) + ".example.org"; }
inline std::string MaskDomain(int i) { return "mk" + std::to_string(i) + ".example.net"; }

inline const std::string& UrlImage() {
  static const std::string image = [] {
    rzk::test::ImageWriter writer;
    std::vector<uint16_t> links;
    for (int s = 0; s < kSets; ++s) {
      links.push_back(writer.AddSet(
          {{static_cast<uint8_t>(s % 100), 95}, {static_cast<uint8_t>(s % 7 + 100), 60}}));
    }
    for (int i = 0; i < kBlackHashes; ++i) writer.AddBlackHash(BlackHost(i), links[i % kSets]);
    for (int i = 0; i < kWhiteHashes; ++i) writer.AddWhiteHash(WhiteHost(i));
    for (int i = 0; i < kBlackMasks; ++i) {
      rzk::test::AddBlackMask(writer, "*." + MaskDomain(i) + "/*", links[i % kSets]);
    }
    return writer.Build();
  }();
  return image;
}

inline const std::vector<std::string>& BenchUrls() {
  static const std::vector<std::string> urls = [] {
    std::vector<std::string> list;
    for (int i = 0; i < 256; ++i) {
      const int n = i * 7919;
      switch (i % 4) {
        case 0:
          list.push_back("http://" + BlackHost(n % kBlackHashes) + "/index.html");
          break;
        case 1:
          list.push_back("http://www." + MaskDomain(n % kBlackMasks) + "/a/b?c=" +
                         std::to_string(i));
          break;
        case 2:
          list.push_back("https://" + WhiteHost(n % kWhiteHashes) + "/");
          break;
        default:
          list.push_back("http://unknown" + std::to_string(i) + ".example.info/path/page.php");
          break;
      }
    }
    return list;
  }();
  return urls;
}

}  // namespace rzk::bench

#endif  // RZK_BENCH_URL_BENCH_CORPUS_H_
