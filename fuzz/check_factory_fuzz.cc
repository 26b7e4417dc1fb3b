// A whole fuzzed "DOZO" image through the engine's factory path: made with
// CreateCheckFactory(1, 0), loaded, committed, then queried. Input: a u32
// image length L (little-endian), L image bytes, then lines separated by
// '\n': "u<url>" is checked (with a resolver that answers the "n<name>"
// lines for an IP host), "k<text>" is matched against the keywords. Any
// answer is fine; a crash, a sanitizer report, a leak or a hang is a
// finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/dozo/memory_file.h"
#include "url_database/create_check_factory.h"
#include "url_database/errors.h"

namespace {

class InputResolver : public um::easy::IPResolverI {
 public:
  std::vector<std::string> Resolve(const std::string&) override { return names; }
  std::vector<std::string> names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t length = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8 |
                  static_cast<size_t>(data[2]) << 16 | static_cast<size_t>(data[3]) << 24;
  if (length > size - 4) length = size - 4;
  const std::string image(reinterpret_cast<const char*>(data + 4), length);

  std::vector<std::string> urls, texts;
  InputResolver resolver;
  const std::string rest(reinterpret_cast<const char*>(data + 4 + length), size - 4 - length);
  for (size_t start = 0; start < rest.size();) {
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    const std::string line = rest.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string body = line.substr(1);
    if (line[0] == 'u') urls.push_back(body);
    if (line[0] == 'k') texts.push_back(body);
    if (line[0] == 'n') resolver.names.push_back(body);
  }

  auto factory = anon::easy::CreateCheckFactory(1, 0);
  // As the engine does: a Load that throws (bad keyword data passes
  // through by design) is a failed piece, and Commit follows regardless.
  try {
    factory->Load(rzk::test::MakeFile(image));
  } catch (const std::exception&) {
  }
  try {
    factory->Commit();
  } catch (const std::exception&) {
  }
  for (const std::string& url : urls) {
    try {
      factory->CreateURLChecker()->Check(url, &resolver);
      factory->CreateURLChecker()->Check(url, nullptr);
    } catch (const um::Error&) {
      // "url parse error"
    }
  }
  for (const std::string& text : texts) {
    factory->CreateKeywordMatcher()->Match(reinterpret_cast<const uint8_t*>(text.data()),
                                           static_cast<uint32_t>(text.size()));
  }
  return 0;
}
