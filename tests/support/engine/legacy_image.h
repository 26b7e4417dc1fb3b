// The URL and keyword image the engine tests, the fuzz target and the
// benchmarks share, written with the DOZO test writer:
//   white.example         white URL hash         -> one record, category 0
//   good.example          white mask
//   black.example         black hash, set {5/100, 7/80, 3/0}
//   mixed.example         black mask, set {5/60, 5/90, 12/95}
//   wide.example          black hash, set {200/255, 9/94}
//   casino, "poker*"      keywords, set {9/96} and {11/40}
// Address hosts are looked up by name: the harness's DNS table answers
// 10.1.2.3 with "none.example", "black.example".

#ifndef RZK_TESTS_SUPPORT_ENGINE_LEGACY_IMAGE_H_
#define RZK_TESTS_SUPPORT_ENGINE_LEGACY_IMAGE_H_

#include <string>
#include <vector>

namespace rzk::test {

std::string LegacyTestImage();

// URLs for benchmarks and threaded tests: a mix of white, black, masked and
// unknown URLs.
std::vector<std::string> LegacyTestUrls();

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_LEGACY_IMAGE_H_
