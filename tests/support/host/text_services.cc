/*
 * Puts lowercasing, charset detection and charset conversion behind the host's interfaces. The
 * methods share one path: ask the failure plan, check the arguments, run the core into a local
 * result, and copy it to the caller only when the core reports success. FromStatus maps the core's
 * status to a host result, and exceptions are caught because the methods are noexcept. The factory
 * gives each converter a pointer to its convertPlan_, so one plan steers the Convert calls of all
 * of them.
 */
#include "tests/support/host/text_services.h"

#include <new>
#include <string_view>

#include "runtime/result/result_codes.h"
#include "tests/support/icu/case_mapping.h"
#include "tests/support/icu/charset_detection.h"

namespace rzk::host {
namespace {

constexpr oru::result_t kNotMatched = 0x8000004a;

namespace core = rzk::test::icu;

// A null pointer is accepted only for empty text: (null, 0) passes, (null, 5) does not.
bool ValidRange(const rzk::icu::TextRange* range) {
  return range != nullptr && (range->data != nullptr || range->size == 0);
}

// An empty range gives a default view, so its pointer, which may be null, is not used.
std::string_view View(const rzk::icu::TextRange& range) {
  return range.size == 0 ? std::string_view() : std::string_view(range.data, range.size);
}

oru::result_t FromStatus(core::Status status) {
  switch (status) {
    case core::Status::kOk:
      return oru::kResultOk;
    case core::Status::kNotMatched:
      return kNotMatched;
    case core::Status::kInvalidArgument:
      return oru::kErrorInvalidArgument;
    case core::Status::kFailed:
      return oru::kErrorUnexpected;
  }
  // Reached only by a value outside the four cases above.
  return oru::kErrorUnexpected;
}

}  // namespace

oru::result_t HostCaseMap::Utf8ToLower(const rzk::icu::TextRange* input,
                                       oru::string_t* output) noexcept {
  // The plan is asked before the arguments are checked, so a call with bad arguments also uses
  // Next, and a planned code wins over kErrorInvalidArgument.
  if (const oru::result_t planned = plan_.Next(); planned != 0) return planned;
  if (!ValidRange(input) || output == nullptr) return oru::kErrorInvalidArgument;
  try {
    std::string lowered;
    const core::Status status = core::LowerUtf8(View(*input), &lowered);
    if (status != core::Status::kOk) return FromStatus(status);
    output->append(lowered.data(), lowered.size());
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t HostCharsetDetector::Detect(const rzk::icu::TextRange* input, bool inputFilter,
                                          rzk::icu::CharsetMatch* match) noexcept {
  if (const oru::result_t planned = plan_.Next(); planned != 0) return planned;
  if (!ValidRange(input) || match == nullptr) return oru::kErrorInvalidArgument;
  try {
    core::DetectedCharset detected;
    const core::Status status = core::DetectCharset(View(*input), inputFilter, &detected);
    if (status != core::Status::kOk) return FromStatus(status);
    match->confidence = detected.confidence;
    // assign replaces the names left from an earlier detection, where the other services append to
    // their output.
    match->charset.assign(detected.name.data(), detected.name.size());
    match->language.assign(detected.language.data(), detected.language.size());
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t HostCharsetConverter::Convert(const rzk::icu::TextRange* input, oru::string_t* output,
                                            bool flush) noexcept {
  // This plan is shared with the factory's other converters, so a planned failure meets whichever
  // of them calls next.
  if (const oru::result_t planned = plan_->Next(); planned != 0) return planned;
  if (!ValidRange(input) || output == nullptr) return oru::kErrorInvalidArgument;
  try {
    std::string converted;
    const core::Status status = conversion_->Convert(View(*input), flush, &converted);
    if (status != core::Status::kOk) return FromStatus(status);
    output->append(converted.data(), converted.size());
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

oru::result_t HostCharsetConverterFactory::CreateCharsetConverter(
    const oru::string_t* inputCharset, const oru::string_t* outputCharset,
    rzk::icu::ICharsetConverter** converter) noexcept {
  if (const oru::result_t planned = plan_.Next(); planned != 0) return planned;
  if (inputCharset == nullptr || outputCharset == nullptr || converter == nullptr) {
    return oru::kErrorInvalidArgument;
  }
  try {
    // Held by a unique_ptr until the converter takes it over, so a failed allocation frees it.
    // `*converter` is written only on success; after a failure it keeps its old value.
    std::unique_ptr<core::CharsetConversion> conversion;
    const core::Status status = core::CharsetConversion::Create(
        std::string(inputCharset->view()), std::string(outputCharset->view()), &conversion);
    // An unknown charset is a bad argument to the caller.
    if (status == core::Status::kFailed) return oru::kErrorInvalidArgument;
    if (status != core::Status::kOk) return FromStatus(status);
    *converter = new HostCharsetConverter(ledger_, &convertPlan_, std::move(conversion));
    return oru::kResultOk;
  } catch (const std::bad_alloc&) {
    return oru::kErrorOutOfMemory;
  } catch (...) {
    return oru::kErrorUnexpected;
  }
}

// The locator receives the addresses of members, which are valid only while this TextServices
// lives.
void TextServices::ProvideTo(HostServiceLocator& locator) {
  locator.Provide(rzk::icu::ICaseMap::kIid, &caseMap_);
  locator.Provide(rzk::icu::ICharsetDetector::kIid, &detector_);
  locator.Provide(rzk::icu::ICharsetConverterFactory::kIid, &factory_);
}

// The counts are read at the time of the call and do not follow later changes.
std::vector<std::pair<std::string, std::uint32_t>> TextServices::RefCounts() const {
  return {{"case map", caseMap_.RefCount()},
          {"charset detector", detector_.RefCount()},
          {"converter factory", factory_.RefCount()}};
}

}  // namespace rzk::host
