// Loads one fuzzed "DOZO" image through the engine's check factory (DarEde
// checkers over legacy masks, keywords included), commits it, and asks one
// URL checker and one keyword matcher a fixed question each, so that the
// committed tables built from the image are read too, also after a failed
// load. Any result is fine; a
// crash, a sanitizer report, a leak or a hang is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tests/support/dozo/memory_file.h"
#include "url_database/check_factory.h"
#include "url_database/create_check_factory.h"

namespace {

const std::string kUrl = "http://www.a.b.c.d/x/y/news?q=1#top";
const char kText[] = "sport casino bet word a.b.c news \xF0\x9F\x98\x80x";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    boost::shared_ptr<um::easy::CheckFactoryI> factory = anon::easy::CreateCheckFactory(1, 0);
    // A failed load keeps what it had read; the commit and the queries
    // proceed from that state, as the engine's would.
    factory->Load(rzk::test::MakeFile(std::string(reinterpret_cast<const char*>(data), size)));
    factory->Commit();
    factory->CreateURLChecker()->Check(kUrl, nullptr);
    factory->CreateKeywordMatcher()->Match(reinterpret_cast<const uint8_t*>(kText),
                                           sizeof kText - 1);
  } catch (const std::exception&) {
    // Bad keyword data and memory exhaustion pass through by design.
  }
  return 0;
}
