// Detectors of several sessions at once share the compiled patterns and the
// text services; run under ASan and TSan.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/detector/http_detector.h"
#include "tests/engine/http/http_detector_test_util.h"
#include "tests/support/icu/tcx_icu_facades.h"

namespace http_test {
namespace {

// Runs eight threads that each own a detector while sharing the tracer, the charset detector and
// the converter factory. A detector is reset and configured again for each of its 50 responses,
// fed two chunks, finished and then asked for the charset. The expected koi8-r can come only from
// the page's meta tag, since the header names no charset and the default is utf-8.
TEST(HttpDetectorStress, SessionsOnManyThreads) {
  rzk::test::icu::TcxCharsetDetector charsetDetector;
  rzk::test::icu::TcxConverterFactory factory;
  rzk::test::SharedRecordingTracer tracer;
  tracer->DropLevel(800);
  const std::string page =
      "<html><head><!-- x --><meta http-equiv=Content-Type content='text/html; "
      "charset=koi8-r'></head><body>" + std::string(1500, 'a') + "</body></html>";
  // Threads count failures here instead of asserting, and the total is checked after the join.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      tarnex::tcx::HTTPDetector detector(tracer.shared, &charsetDetector, &factory);
      for (int i = 0; i < 50; ++i) {
        // Reset also drops the settings, which is why they are given again in every pass.
        detector.reset();
        auto set = [&](const tarnex::tcx::Wmc& record) { detector.setProperty(&record); };
        set(TextSetting(tarnex::tcx::WMC_DEFAULT_CONTENT_TYPE, "text/html"));
        set(TextSetting(tarnex::tcx::WMC_DEFAULT_CHARSET, "utf-8"));
        set(NumberSetting(tarnex::tcx::WMC_SIZE_THRESHOLD, 1024));
        set(NumberSetting(tarnex::tcx::WMC_DETECTION_THRESHOLD, 101));  // host answers refused
        set(TextSetting(tarnex::tcx::WMC_CHUNK_TYPE, kHttp11));
        const std::string response = Header("Content-Type: text/html\r\n") + page;
        // The cut moves from 40 to 138 with thread and pass: t = 7 and i = 49 give 40 + 98. So the
        // split falls at varying places near the start of the response.
        const std::size_t cut = 40 + std::size_t(t * 7 + i) % 200;
        detector.processChunk(response.data(), std::uint32_t(cut));
        detector.processChunk(response.data() + cut, std::uint32_t(response.size() - cut));
        // Finish settles what the two chunks left open, so the charset is read only after it.
        detector.finish(nullptr, 0);
        tarnex::tcx::Wmc record;
        record.id = tarnex::tcx::WMC_CHARSET;
        detector.getProperty(&record);
        if (record.text != "koi8-r") ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace http_test
