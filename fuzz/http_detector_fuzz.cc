// An HTTP response (header and body) split into chunks at positions taken
// from the input, through HTTPDetector as the content pipeline drives it, and
// the body on through a CharsetTransformer with the ICU converter.
//
// Input: byte 0 options (bit 0 HTTP/1.0, bit 1 size threshold 0, bit 2 the
// host detector answers from ICU, else a scripted answer from byte 1; bit 3
// the last chunk goes to finish), byte 1 the scripted confidence, byte 2 the
// number of cuts (at most 32), then two bytes per cut, then the response.
//
// Checked: processChunk answers 0, 1 or 5 only; finish answers 0 and leaves
// a textual content type with a charset; what the detector hands on (taken
// bodies and passed chunks) is a tail of the response, each byte once;
// takeContent's answers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/detector/http_detector.h"
#include "engine/transform/charset_transformer.h"
#include "tests/support/icu/tcx_icu_facades.h"

namespace {

using tarnex::tcx::Wmc;

Wmc Setting(std::uint32_t id, std::string text, std::uint32_t number = 0) {
  Wmc record;
  record.id = id;
  record.text = std::move(text);
  record.number = number;
  return record;
}

template <class Component>
void Set(Component& component, const Wmc& record) {
  component.setProperty(&record);
}

std::string Get(tarnex::tcx::HTTPDetector& detector, std::uint32_t id) {
  Wmc record;
  record.id = id;
  if (detector.getProperty(&record) != TCX_OK) std::abort();
  return record.text;
}

bool Textual(const std::string& type) {
  return type.rfind("text/", 0) == 0 || type.rfind("application/", 0) == 0;
}

// Converts one piece of the body; the converter may refuse odd charsets.
void Convert(tarnex::tcx::CharsetTransformer& transformer, const std::string& piece, bool last) {
  tarnex::tcx::IString* text = nullptr;
  const TCX_ERROR result = last ? transformer.finish(piece.data(), piece.size(), &text)
                                : transformer.transform(piece.data(), piece.size(), &text);
  std::unique_ptr<tarnex::tcx::IString> owned(text);
  if (last && result != TCX_OK) std::abort();
  if (owned && owned->size() > 0 && owned->data() == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t options = data[0];
  const std::uint8_t confidence = data[1];
  const std::size_t cutCount = std::min<std::size_t>(data[2], 32);
  std::size_t offset = 3;
  if (size < offset + 2 * cutCount) return 0;
  std::vector<std::size_t> cuts;
  const std::size_t responseSize = size - offset - 2 * cutCount;
  for (std::size_t i = 0; i < cutCount; ++i) {
    const std::size_t at = std::size_t(data[offset + 2 * i]) | std::size_t(data[offset + 2 * i + 1]) << 8;
    if (responseSize > 0) cuts.push_back(at % (responseSize + 1));
  }
  offset += 2 * cutCount;
  const std::string response(reinterpret_cast<const char*>(data + offset), responseSize);
  cuts.push_back(0);
  cuts.push_back(responseSize);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  rzk::test::icu::TcxCharsetDetector charsetDetector;
  if ((options & 4) == 0) {
    charsetDetector.AnswerWith({confidence, (confidence & 1) ? "ISO-8859-1" : "windows-1251", ""});
  }
  rzk::test::icu::TcxConverterFactory factory;
  tarnex::tcx::HTTPDetector detector(ml::SharedTracer(), &charsetDetector, &factory);
  Set(detector, Setting(tarnex::tcx::WMC_DEFAULT_CONTENT_TYPE, "text/html"));
  Set(detector, Setting(tarnex::tcx::WMC_DEFAULT_CHARSET, "utf-8"));
  Set(detector, Setting(tarnex::tcx::WMC_SIZE_THRESHOLD, "", (options & 2) != 0 ? 0 : 1024));
  Set(detector, Setting(tarnex::tcx::WMC_DETECTION_THRESHOLD, "", 60));
  Set(detector, Setting(tarnex::tcx::WMC_CHUNK_TYPE, (options & 1) != 0
                                                                 ? "http/x-response-get-1-0"
                                                                 : "http/x-response-get-1-1"));
  tarnex::tcx::CharsetTransformer transformer(&factory);

  // As the content pipeline does: after a 0 the collected body is taken,
  // else the chunk itself goes on; the charsets are set for every piece.
  std::string passed;  // body bytes that left the detector, in order
  auto deliver = [&](const std::string& chunk, bool last) {
    std::string content;
    const TCX_ERROR taken = detector.takeContent(&content);
    if (taken != TCX_OK && taken != TCX_FALSE) std::abort();
    if (taken == TCX_FALSE && !content.empty()) std::abort();
    const std::string& piece = taken == TCX_OK ? content : chunk;
    passed += piece;
    Set(transformer, Setting(tarnex::tcx::WMC_SOURCE_CHARSET,
                             Get(detector, tarnex::tcx::WMC_CHARSET)));
    Set(transformer, Setting(tarnex::tcx::WMC_TARGET_CHARSET, "utf-8"));
    Convert(transformer, piece, last);
  };

  const bool finishLast = (options & 8) != 0;
  const std::size_t pieces = cuts.size() - 1;
  const std::size_t fed = finishLast && pieces > 0 ? pieces - 1 : pieces;
  for (std::size_t i = 0; i < fed; ++i) {
    const std::string chunk = response.substr(cuts[i], cuts[i + 1] - cuts[i]);
    const TCX_ERROR result = detector.processChunk(chunk.data(), std::uint32_t(chunk.size()));
    if (result != TCX_OK && result != TCX_FALSE && result != TCX_INVALID_ARG) std::abort();
    if (result == TCX_OK) deliver(chunk, false);
  }
  const std::string last = fed < pieces ? response.substr(cuts[fed]) : std::string();
  if (detector.finish(last.data(), std::uint32_t(last.size())) != TCX_OK) std::abort();
  const std::string type = Get(detector, tarnex::tcx::WMC_CONTENT_TYPE);
  if (Textual(type) && Get(detector, tarnex::tcx::WMC_CHARSET).empty()) std::abort();
  deliver(last, true);

  // Whatever left the detector is the response's tail: the body, or the
  // header and body when no header end was found.
  if (passed.size() > response.size()) std::abort();
  if (response.compare(response.size() - passed.size(), passed.size(), passed) != 0) std::abort();
  detector.clear();
  transformer.clear();
  return 0;
}
