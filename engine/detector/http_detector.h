// HTTPDetector: the first stage of the content pipeline. Collects an HTTP
// response's header, reads its content type, charset and content length,
// and for textual content decides the body's charset from a byte-order mark,
// the host's charset detector or an HTML meta tag, else from the defaults.
// Until it has decided it keeps the body bytes it has seen; the pipeline then
// takes them once with takeContent, and later chunks pass it untouched.
//
// Settings (setProperty): WMC_DEFAULT_CONTENT_TYPE, WMC_DEFAULT_CHARSET and
// WMC_CHUNK_TYPE as text, WMC_SIZE_THRESHOLD and WMC_DETECTION_THRESHOLD as
// number. Answers (getProperty): WMC_CONTENT_TYPE, WMC_CHARSET as text,
// WMC_CONTENT_LENGTH, WMC_CONTENT_LENGTH_OFFSET as number (0 when unknown).
//
// Bounds on outside input: at most kMaxHeaderSize bytes of header are
// collected (past that the header counts as complete) and the header patterns
// read a header name's first 16 occurrences at most; a body of
// kMaxContentSize collected bytes forces the decision as the size threshold
// does; the meta-tag step reads at most the first kMaxMetaScanSize bytes and
// meta tags of at most kMaxMetaTagSize bytes.
//
// Ownership: borrows the charset detector and the converter factory, which
// must outlive it; holds a share of the tracer.
// Thread safety: one detector is used by one thread at a time; distinct
// detectors may run at once (the host objects must allow that).
// Exceptions: std::bad_alloc; whatever the host objects throw.

#ifndef RZK_ENGINE_DETECTOR_HTTP_DETECTOR_H_
#define RZK_ENGINE_DETECTOR_HTTP_DETECTOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/detector/detector.h"
#include "engine/detector/http_patterns.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

class HTTPDetector : public TCXDetector, public ml::Traceability {
 public:
  struct Settings {
    std::string defaultContentType;
    std::string defaultCharset;
    std::string chunkType;
    std::uint32_t sizeThreshold = 0;
    std::uint32_t detectionThreshold = 0;
  };

  struct PatternMatch {
    std::string text;
    std::int32_t begin = 0;
    std::int32_t end = 0;
  };

  static constexpr std::size_t kMaxHeaderSize = 16 * 1024;
  static constexpr std::size_t kMaxContentSize = 1024 * 1024;
  static constexpr std::size_t kMaxMetaScanSize = 8 * 1024;
  static constexpr std::size_t kMaxMetaTagSize = 512;

  HTTPDetector(ml::SharedTracer tracer, icu::ICharsetDetector* charsetDetector,
               icu::ICharsetConverterFactory* converterFactory);
  ~HTTPDetector() override;

  HTTPDetector(const HTTPDetector&) = delete;
  HTTPDetector& operator=(const HTTPDetector&) = delete;

  TCX_ERROR processChunk(const char* data, std::uint32_t length) override;
  TCX_ERROR finish(const char* data, std::uint32_t length) override;
  TCX_ERROR takeContent(std::string* out) override;
  TCX_ERROR clear() override;
  TCX_ERROR setProperty(const Wmc* record) override;
  TCX_ERROR getProperty(Wmc* record) override;
  const char* getName() override { return "http detector"; }

 private:
  enum class CollectMode { kCut, kExtract };

  static std::string toLowerAscii(const char* bytes, std::size_t length);
  bool isCharsetUsable(const std::string& name);
  bool findHeaderEnd();
  bool parseContentType();
  bool parseContentLength();
  bool isDetectionComplete() const;
  bool detectBomCharset();
  bool autoDetectCharset();
  void collectMatches(const char* subject, std::size_t length, HttpPattern pattern,
                      std::vector<PatternMatch>* list, CollectMode mode);
  int matchTag(HttpPattern pattern, const char* subject, std::size_t length, int start,
               int options, int* offsets) const;
  bool detectMetaCharset();

  TCX_ERROR processHeaderChunk(const char* data, std::uint32_t length);
  TCX_ERROR processBodyChunk(const char* data, std::uint32_t length);
  void capHeader();
  void traceText(const char* piece);
  void traceValue(const char* piece, const std::string& value, const char* tail = "]");

  Settings settings_;
  const HttpPatternSet& patterns_;
  icu::ICharsetDetector* charsetDetector_;
  icu::ICharsetConverterFactory* converterFactory_;
  std::string contentType_;
  std::string charset_;
  std::int32_t contentLength_ = -1;
  std::int32_t contentLengthOffset_ = -1;
  std::string header_;
  std::string content_;
  std::uint8_t headerDone_ = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_DETECTOR_HTTP_DETECTOR_H_
