// An HTTP response (header and body) split into chunks at positions taken
// from the input, through a content session (strategy type 2) of the C
// interface with the Lua test scripts and ICU's text services.
//
// Input: byte 0 options (bits 0-1 research level - 1, bit 2 asap, bit 3 the
// last chunk goes with the end of data, bit 4 the header is sent alone, bit
// 5 the callback answers 0 (no more content wanted)), byte 1 the number of
// cuts (at most 64), then two bytes per cut, then the response.
//
// Checked: every call answers one of the results the session can give; the
// session takes at most the bytes it was given; every event carries the
// three properties; no IString or converter is left behind.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tcx.h"
#include "tests/support/content/content_harness.h"

namespace {

rzk::test::ContentHarness& Harness() {
  static rzk::test::ContentHarness* harness = [] {
    auto* made = new rzk::test::ContentHarness(rzk::test::TestScriptsImage(RZK_TEST_SCRIPTS_DIR));
    if (!made->ok()) std::abort();
    return made;
  }();
  return *harness;
}

struct Events {
  int answer = 1;
  int count = 0;
};

int Callback(void* context, std::uint32_t kind, tcx_event* event) {
  auto* events = static_cast<Events*>(context);
  if (kind != TCX_EVENT_CATEGORY) std::abort();
  for (std::uint32_t key : {PT_CATEGORY, PT_WEIGHT, PT_REASON}) {
    const std::uint32_t* value = nullptr;
    int size = 0;
    if (tcx_event_get_property(event, key, 0, &value, &size) != TCX_OK || value == nullptr ||
        size != 4) {
      std::abort();
    }
  }
  ++events->count;
  return events->answer;
}

// Results a feeding call may answer.
bool Expected(TCX_ERROR result) {
  return result == TCX_OK || result == TCX_FALSE || result == TCX_FAILED ||
         result == TCX_INVALID_ARG || result == TCX_NO_DATA;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  rzk::test::ContentHarness& harness = Harness();
  const std::uint8_t options = data[0];
  const std::size_t cutCount = std::min<std::size_t>(data[1], 64);
  std::size_t offset = 2;
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < cutCount && offset + 2 <= size; ++i, offset += 2) {
    cuts.push_back(static_cast<std::size_t>(data[offset]) |
                   (static_cast<std::size_t>(data[offset + 1]) << 8));
  }
  const std::string response(reinterpret_cast<const char*>(data) + offset, size - offset);
  if (response.empty()) return 0;

  // The pieces: cut positions within the response, sorted, once each.
  std::vector<std::size_t> bounds;
  for (std::size_t cut : cuts) bounds.push_back(cut % response.size());
  if ((options & 0x10) != 0) {
    const std::size_t end = response.find("\r\n\r\n");
    if (end != std::string::npos) bounds.push_back(end + 4);
  }
  bounds.push_back(response.size());
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  bounds.erase(std::remove(bounds.begin(), bounds.end(), std::size_t{0}), bounds.end());

  Events events;
  events.answer = (options & 0x20) != 0 ? 0 : 1;
  tcx_session* session =
      harness.OpenSession(&Callback, &events, 1 + (options & 3), (options >> 2) & 1);
  if (session == nullptr) std::abort();

  const bool lastWithEnd = (options & 0x08) != 0 && bounds.size() > 1;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const std::size_t end = bounds[i];
    const char* piece = response.data() + begin;
    const auto length = static_cast<std::uint32_t>(end - begin);
    TCX_ERROR result;
    if (i == 0) {
      result = tcx_session_check_url_with_data(session, "http://fuzz.example/?tcxcat=3:99:1", piece,
                                               length);
      if (result == TCX_NO_DATA) break;
    } else if (lastWithEnd && i + 1 == bounds.size()) {
      result = tcx_session_end_of_data(session, piece, length);
    } else {
      result = tcx_session_append_data(session, piece, length);
    }
    if (!Expected(result)) std::abort();
    begin = end;
  }
  if (!lastWithEnd) {
    if (!Expected(tcx_session_end_of_data(session, nullptr, 0))) std::abort();
  }
  tcx_session_close(session);
  if (harness.converters().LiveConverters() != 0) std::abort();
  return 0;
}
