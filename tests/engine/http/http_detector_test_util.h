// A detector configured as the content pipeline configures it, over the ICU
// test facades, with a recording tracer.

#ifndef RZK_TESTS_ENGINE_HTTP_HTTP_DETECTOR_TEST_UTIL_H_
#define RZK_TESTS_ENGINE_HTTP_HTTP_DETECTOR_TEST_UTIL_H_

#include <memory>
#include <string>

#include "engine/detector/http_detector.h"
#include "tests/support/engine/recording_tracer2.h"
#include "tests/support/icu/tcx_icu_facades.h"

namespace http_test {

// DetectorRig passes one of these as WMC_CHUNK_TYPE. The 1.1 name is what a rig gets when the test
// names no chunk type.
inline constexpr char kHttp11[] = "http/x-response-get-1-1";
inline constexpr char kHttp10[] = "http/x-response-get-1-0";

// Fills only the id and the text and leaves the number as the record starts out. NumberSetting is
// its counterpart for numeric properties.
inline tarnex::tcx::Wmc TextSetting(std::uint32_t id, std::string text) {
  tarnex::tcx::Wmc record;
  record.id = id;
  record.text = std::move(text);
  return record;
}

inline tarnex::tcx::Wmc NumberSetting(std::uint32_t id, std::uint32_t number) {
  tarnex::tcx::Wmc record;
  record.id = id;
  record.number = number;
  return record;
}

// The constructor hands the detector the tracer and the addresses of the two ICU facades, then
// applies the settings, so a rig is ready for Feed as soon as it exists.
struct DetectorRig {
  explicit DetectorRig(const std::string& chunkType = kHttp11, std::uint32_t sizeThreshold = 1024,
                       std::uint32_t detectionThreshold = 60)
      : detector(tracer.shared, &charsetDetector, &factory) {
    Configure(chunkType, sizeThreshold, detectionThreshold);
  }

  void Configure(const std::string& chunkType, std::uint32_t sizeThreshold = 1024,
                 std::uint32_t detectionThreshold = 60) {
    using namespace tarnex::tcx;
    // The record is a temporary that lives until the full expression ends, so its address stays
    // valid for the whole setProperty call.
    auto set = [this](const Wmc& record) { return detector.setProperty(&record) == TCX_OK; };
    set(TextSetting(WMC_DEFAULT_CONTENT_TYPE, "text/html"));
    set(TextSetting(WMC_DEFAULT_CHARSET, "utf-8"));
    set(NumberSetting(WMC_SIZE_THRESHOLD, sizeThreshold));
    set(NumberSetting(WMC_DETECTION_THRESHOLD, detectionThreshold));
    set(TextSetting(WMC_CHUNK_TYPE, chunkType));
  }

  // One call makes one processChunk call, so the test decides where the input is split. The size
  // is passed along, so bytes of zero are allowed.
  TCX_ERROR Feed(const std::string& chunk) {
    return detector.processChunk(chunk.data(), std::uint32_t(chunk.size()));
  }
  // An empty last chunk is passed as a null pointer with size 0, which is how a stream ends
  // without further data.
  TCX_ERROR Finish(const std::string& chunk = "") {
    return detector.finish(chunk.empty() ? nullptr : chunk.data(), std::uint32_t(chunk.size()));
  }

  // The result of getProperty is not looked at: a property the detector does not fill in reads as
  // the record's initial text, so tests compare with "".
  std::string Text(std::uint32_t id) {
    tarnex::tcx::Wmc record;
    record.id = id;
    detector.getProperty(&record);
    return record.text;
  }
  std::uint32_t Number(std::uint32_t id) {
    tarnex::tcx::Wmc record;
    record.id = id;
    detector.getProperty(&record);
    return record.number;
  }
  std::string ContentType() { return Text(tarnex::tcx::WMC_CONTENT_TYPE); }
  std::string Charset() { return Text(tarnex::tcx::WMC_CHARSET); }

  // Declaration order matters: the detector is built from the three members above it, so they must
  // be constructed first, and they are destroyed after it.
  rzk::test::SharedRecordingTracer tracer;
  rzk::test::icu::TcxCharsetDetector charsetDetector;
  rzk::test::icu::TcxConverterFactory factory;
  tarnex::tcx::HTTPDetector detector;
};

// A Russian text in windows-1251 that ICU names with confidence above 60.
inline std::string RussianText1251() {
  // The sentence is 91 bytes long, one byte per character, so 20 copies make 1820 bytes, more than
  // the rig's default size threshold of 1024.
  const std::string sentence =
      "\xc2 \xfd\xf2\xee\xec \xf2\xe5\xea\xf1\xf2\xe5 \xec\xfb \xf0\xe0\xf1\xf1\xea\xe0\xe7\xfb"
      "\xe2\xe0\xe5\xec \xee \xef\xee\xe3\xee\xe4\xe5, \xee \xed\xee\xe2\xee\xf1\xf2\xff\xf5 "
      "\xe8 \xee \xf2\xee\xec, \xf7\xf2\xee \xef\xf0\xee\xe8\xf1\xf5\xee\xe4\xe8\xf2 \xe2 "
      "\xec\xe8\xf0\xe5 \xf1\xe5\xe3\xee\xe4\xed\xff. ";
  std::string text;
  for (int i = 0; i < 20; ++i) text += sentence;
  return text;
}

// Every line in lines must bring its own "\r\n", because the one added here forms the blank line
// that ends the header. "A: b\r\n" becomes "HTTP/1.1 200 OK\r\nA: b\r\n\r\n".
inline std::string Header(const std::string& lines, const std::string& status = "HTTP/1.1 200 OK") {
  return status + "\r\n" + lines + "\r\n";
}

}  // namespace http_test

#endif  // RZK_TESTS_ENGINE_HTTP_HTTP_DETECTOR_TEST_UTIL_H_
