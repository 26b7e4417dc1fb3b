/*
 * Adapts the ICU helpers to the engine's interfaces, turning Status into TCX codes and strings
 * into heap objects for the caller. A call checks its pointers, then asks a FailurePlan, and
 * reaches ICU last, so a planned failure costs no ICU work and a rejected call is not counted by
 * the plan. Output is replaced on success alone. The factory hands its converters a pointer to one
 * common conversion plan and a share of one live counter.
 */
#include "tests/support/icu/tcx_icu_facades.h"

#include <strings.h>

#include "tests/support/icu/case_mapping.h"
#include "tests/support/icu/charset_detection.h"

namespace rzk::test::icu {
namespace {

// Serves the detector and the factory; the case map and the converter answer TCX_FAILED for
// whatever status is not kOk.
TCX_ERROR ToTcx(Status status) {
  switch (status) {
    case Status::kOk: return TCX_OK;
    case Status::kNotMatched: return TCX_NO_MATCH;
    case Status::kInvalidArgument: return TCX_INVALID_ARG;
    case Status::kFailed: return TCX_FAILED;
  }
  return TCX_FAILED;
}

// Stores a new string in *out, deleting what it held before.
void Hand(std::string text, tarnex::tcx::IString** out) {
  // The old string is deleted after the new one is stored, so *out still holds a valid object if
  // the allocation throws.
  tarnex::tcx::IString* previous = *out;
  *out = new OwnedString(std::move(text));
  delete previous;
}

}  // namespace

TCX_ERROR TcxCaseMap::utf8ToLower(const char* input, std::size_t inputSize,
                                  tarnex::tcx::IString** out) {
  // Null with size 0 is a valid empty text, which string_view accepts.
  if (out == nullptr || (input == nullptr && inputSize != 0)) return TCX_FAILED;
  if (const std::uint32_t code = failures_.Next(); code != 0) return code;
  std::string lowered;
  const Status status = LowerUtf8(std::string_view(input, inputSize), &lowered);
  if (status != Status::kOk) return TCX_FAILED;
  Hand(std::move(lowered), out);
  return TCX_OK;
}

TCX_ERROR TcxCharsetDetector::detect(const char* input, std::size_t inputSize, bool inputFilter,
                                     tarnex::tcx::icu::CharsetMatch* match) {
  if (match == nullptr || (input == nullptr && inputSize != 0)) return TCX_FAILED;
  if (const std::uint32_t code = failures_.Next(); code != 0) return code;
  {
    // The lock covers just the copy of the fixed answer; detection by ICU runs outside it, so
    // parallel calls do not wait for each other there. A planned failure has already returned and
    // so wins over the fixed answer.
    std::lock_guard<std::mutex> lock(mutex_);
    if (answer_) {
      *match = *answer_;
      return TCX_OK;
    }
  }
  DetectedCharset detected;
  const Status status = DetectCharset(std::string_view(input, inputSize), inputFilter, &detected);
  if (status != Status::kOk) return ToTcx(status);
  match->confidence = detected.confidence;
  match->charset = std::move(detected.name);
  match->language = std::move(detected.language);
  return TCX_OK;
}

void TcxCharsetDetector::AnswerWith(tarnex::tcx::icu::CharsetMatch match) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = std::move(match);
}

void TcxCharsetDetector::AnswerFromIcu() {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_.reset();
}

// The plan is borrowed, while the counter is shared, so the decrement in the destructor has a
// valid target.
TcxConverter::TcxConverter(std::unique_ptr<CharsetConversion> conversion, FailurePlan* failures,
                           std::shared_ptr<std::atomic<int>> live)
    : conversion_(std::move(conversion)), failures_(failures), live_(std::move(live)) {
  ++*live_;
}

TcxConverter::~TcxConverter() { --*live_; }

TCX_ERROR TcxConverter::convert(const char* input, std::size_t inputSize,
                                tarnex::tcx::IString** out, bool flush) {
  if (out == nullptr || (input == nullptr && inputSize != 0)) return TCX_FAILED;
  // This plan is common to the factory's converters: "the 3rd call" counts conversions across all
  // of them, not per converter.
  if (const std::uint32_t code = failures_->Next(); code != 0) return code;
  std::string converted;
  const Status status =
      conversion_->Convert(std::string_view(input, inputSize), flush, &converted);
  if (status != Status::kOk) return TCX_FAILED;
  Hand(std::move(converted), out);
  return TCX_OK;
}

TCX_ERROR TcxConverterFactory::createCharsetConverter(const char* inputCharset,
                                                      const char* outputCharset,
                                                      tarnex::tcx::icu::ICharsetConverter** out) {
  {
    // Recorded before the checks, so refused and failed calls show up in Requests too. The
    // "(null)" text is needed because a std::string cannot be built from a null pointer.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.emplace_back(inputCharset != nullptr ? inputCharset : "(null)",
                           outputCharset != nullptr ? outputCharset : "(null)");
  }
  if (out == nullptr || inputCharset == nullptr || outputCharset == nullptr) {
    return TCX_INVALID_ARG;
  }
  if (const std::uint32_t code = failures_.Next(); code != 0) return code;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Either side of the conversion can trigger a refusal. The list is searched in the order of
    // the Refuse calls, so the earliest entry for a name decides its code.
    for (const auto& [name, code] : refused_) {
      if (strcasecmp(name.c_str(), inputCharset) == 0 ||
          strcasecmp(name.c_str(), outputCharset) == 0) {
        return code;
      }
    }
  }
  std::unique_ptr<CharsetConversion> conversion;
  const Status status = CharsetConversion::Create(inputCharset, outputCharset, &conversion);
  if (status != Status::kOk) return ToTcx(status);
  // Same order as in Hand: store the new converter, then delete the old one.
  tarnex::tcx::icu::ICharsetConverter* previous = *out;
  *out = new TcxConverter(std::move(conversion), &conversionFailures_, live_);
  delete previous;
  return TCX_OK;
}

void TcxConverterFactory::Refuse(std::string charset, TCX_ERROR code) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.emplace_back(std::move(charset), code);
}

std::vector<std::pair<std::string, std::string>> TcxConverterFactory::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int TcxConverterFactory::LiveConverters() const { return live_->load(); }

}  // namespace rzk::test::icu
