// Loads a fuzzed "DOZO" image through the engine's C interface (a kind-1
// database, the image split into pieces at positions taken from the input,
// the last piece flagged), then categorizes URLs from the input through
// legacy sessions and matches a text's keywords in the storage. Any result
// is fine; a crash, a sanitizer report, a leak or a hang is a finding.
//
// Input: c = byte % 5 cut positions (u16 little-endian each, taken modulo
// the image size + 1); u = byte % 5 URLs, each a length byte and its bytes;
// a keyword text (length byte, bytes); a threshold byte; the rest is the
// image. Missing fields read as zero.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/db_record.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "tests/support/engine/engine_harness.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint16_t U16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  std::string Text(size_t length) {
    const size_t take = length < size_ - offset_ ? length : size_ - offset_;
    std::string text(reinterpret_cast<const char*>(data_ + offset_), take);
    offset_ += take;
    return text;
  }
  std::string Rest() { return Text(size_ - offset_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Formats every line and keeps only its length, so the trace texts are
// built without slowing the run down.
class CountingTracer final : public ml::ITracer2 {
 public:
  int trace(const char* text, std::uint32_t) override {
    for (const char* p = text; *p != '\0'; ++p) ++bytes_;
    return 0;
  }

 private:
  size_t bytes_ = 0;
};

int CountEvent(void* context, std::uint32_t, tcx_event* event) {
  const std::uint32_t* value = nullptr;
  int size = 0;
  for (std::uint32_t key = PT_CATEGORY; key <= PT_REASON; ++key) {
    if (tcx_event_get_property(event, key, 0, &value, &size) == TCX_OK) {
      *static_cast<std::uint32_t*>(context) += *value;
    }
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader input(data, size);
  std::vector<uint16_t> cuts(input.Byte() % 5);
  for (uint16_t& cut : cuts) cut = input.U16();
  std::vector<std::string> urls(input.Byte() % 5);
  for (std::string& url : urls) url = input.Text(input.Byte());
  const std::string keywords = input.Text(input.Byte());
  const uint8_t threshold = input.Byte();
  const std::string image = input.Rest();

  std::vector<size_t> positions;
  for (uint16_t cut : cuts) positions.push_back(cut % (image.size() + 1));

  rzk::test::EngineHarness harness(ml::SharedTracer(new CountingTracer));
  harness.dns().SetNames("10.0.0.1", {"a.example", "", "b.example"});
  harness.LoadLegacy(image, positions);

  std::uint32_t sum = 0;
  tcx_session* session = harness.OpenSession(&CountEvent, &sum);
  if (session != nullptr) {
    tcx_session_set_option(session, TCX_OPTION_ASSIGN_THRESHOLD, threshold);
    for (const std::string& url : urls) {
      try {
        tcx_session_check_url(session, url.c_str());
      } catch (const std::exception&) {
        // A URL that cannot be parsed passes to the caller by design.
      }
    }
    tcx_session_close(session);
  }
  if (harness.db() != nullptr && harness.db()->storage != nullptr) {
    tarnex::tcx::MatchResultList hits;
    try {
      harness.db()->storage->match(keywords.data(), static_cast<int>(keywords.size()),
                                   tarnex::tcx::TCX_MATCH_KEYWORD, &hits);
    } catch (const std::exception&) {
      // Memory exhaustion passes through by design.
    }
  }
  return 0;
}
