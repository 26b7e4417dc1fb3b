/*
 * Asks a fresh ICU detector for its best match and copies that into *out, which is reset first and
 * filled last, so a result other than kOk leaves the defaults there.
 */
#include "tests/support/icu/charset_detection.h"

#include <unicode/ucsdet.h>

#include <memory>

namespace rzk::test::icu {
namespace {

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

}  // namespace

Status DetectCharset(std::string_view input, bool inputFilter, DetectedCharset* out) {
  *out = DetectedCharset{};
  if (input.empty()) return Status::kNotMatched;
  // ICU takes a signed 32-bit length, in which a larger size could turn negative, and -1 would
  // mean NUL-terminated text.
  if (input.size() > INT32_MAX) return Status::kFailed;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&error));
  if (U_FAILURE(error)) return Status::kFailed;
  ucsdet_enableInputFilter(detector.get(), inputFilter);
  ucsdet_setText(detector.get(), input.data(), static_cast<std::int32_t>(input.size()), &error);
  if (U_FAILURE(error)) return Status::kFailed;
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &error);
  if (U_FAILURE(error)) return Status::kFailed;
  if (match == nullptr) return Status::kNotMatched;
  const char* name = ucsdet_getName(match, &error);
  const std::int32_t confidence = ucsdet_getConfidence(match, &error);
  const char* language = ucsdet_getLanguage(match, &error);
  if (U_FAILURE(error)) return Status::kFailed;
  if (name == nullptr || *name == '\0') return Status::kNotMatched;
  // The strings behind name and language belong to ICU, so they are copied before the detector
  // closes on return.
  out->confidence = confidence;
  out->name = name;
  out->language = language != nullptr ? language : "";
  return Status::kOk;
}

}  // namespace rzk::test::icu
