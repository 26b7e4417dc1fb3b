#include "service/tcx_icu_adapters.h"

#include <new>
#include <utility>

#include "runtime/host/text_range.h"
#include "runtime/result/result_codes.h"
#include "runtime/trace/trace_stream.h"
#include "service/service_check.h"

namespace tn::engines {
namespace {

constexpr const char* kSource = "tcx_icu_adapters";

// Stores `object` in `*out` and deletes what was there before.
template <class T>
void StoreOut(T** out, T* object) {
  T* old = *out;
  *out = object;
  delete old;
}

void TraceBadAlloc(oru::ITracer* tracer, const char* text) noexcept {
  service::TraceLine(tracer, oru::kTraceLevelError, text);
}

}  // namespace

OruString8AdapterTcxString::OruString8AdapterTcxString(oru::string_t&& text) noexcept
    : text_(std::move(text)) {}

OruString8AdapterTcxString::~OruString8AdapterTcxString() = default;

// --- case map ---------------------------------------------------------------

TcxIcuCaseMapAdapter::TcxIcuCaseMapAdapter(oru::ITracer* tracer,
                                           rzk::icu::ICaseMap* caseMap) noexcept
    : oru::TracerProvider(tracer), caseMap_(oru::ObjectPtr<rzk::icu::ICaseMap>::Share(caseMap)) {}

TcxIcuCaseMapAdapter::~TcxIcuCaseMapAdapter() = default;

TCX_ERROR TcxIcuCaseMapAdapter::utf8ToLower(const char* input, std::size_t inputSize,
                                            tarnex::tcx::IString** out) {
  try {
    const rzk::icu::TextRange range{input, inputSize};
    oru::string_t output;
    const oru::result_t result = caseMap_->Utf8ToLower(&range, &output);
    if (oru::Failed(result)) {
      service::TraceCheckResultFailed(GetTracer(), kSource, 19,
                                      "m_caseMap->Utf8ToLower({input, inputSize}, outputStr)",
                                      result);
      return TCX_FAILED;
    }
    StoreOut<tarnex::tcx::IString>(out, new OruString8AdapterTcxString(std::move(output)));
    return TCX_OK;
  } catch (const std::bad_alloc&) {
    TraceBadAlloc(GetTracer(), "Utf8ToLower bad allocation");
    return TCX_NO_MEMORY;
  }
}

// --- charset detector -------------------------------------------------------

TcxIcuCharsetDetectorAdapter::TcxIcuCharsetDetectorAdapter(
    oru::ITracer* tracer, rzk::icu::ICharsetDetector* detector) noexcept
    : oru::TracerProvider(tracer),
      detector_(oru::ObjectPtr<rzk::icu::ICharsetDetector>::Share(detector)) {}

TcxIcuCharsetDetectorAdapter::~TcxIcuCharsetDetectorAdapter() = default;

TCX_ERROR TcxIcuCharsetDetectorAdapter::detect(const char* input, std::size_t inputSize,
                                               bool inputFilter,
                                               tarnex::tcx::icu::CharsetMatch* match) {
  try {
    const rzk::icu::TextRange range{input, inputSize};
    rzk::icu::CharsetMatch hostMatch;
    const oru::result_t result = detector_->Detect(&range, inputFilter, &hostMatch);
    if (oru::Failed(result)) {
      service::TraceCheckResultFailed(
          GetTracer(), kSource, 40,
          "m_charsetDetector->Detect({input, inputSize}, inputFilter, rzkIcuMatch)", result);
      return result == kHostNotMatched ? TCX_NO_MATCH : TCX_FAILED;
    }
    match->confidence = hostMatch.confidence;
    match->charset.assign(hostMatch.charset.data(),
                          static_cast<std::size_t>(hostMatch.charset.size()));
    match->language.assign(hostMatch.language.data(),
                           static_cast<std::size_t>(hostMatch.language.size()));
    return TCX_OK;
  } catch (const std::bad_alloc&) {
    TraceBadAlloc(GetTracer(), "Detect bad allocation");
    return TCX_NO_MEMORY;
  }
}

// --- charset converter ------------------------------------------------------

TcxIcuCharsetConverterAdapter::TcxIcuCharsetConverterAdapter(
    oru::ITracer* tracer, rzk::icu::ICharsetConverter* converter) noexcept
    : oru::TracerProvider(tracer),
      converter_(oru::ObjectPtr<rzk::icu::ICharsetConverter>::Share(converter)) {}

TcxIcuCharsetConverterAdapter::~TcxIcuCharsetConverterAdapter() = default;

TCX_ERROR TcxIcuCharsetConverterAdapter::convert(const char* input, std::size_t inputSize,
                                                 tarnex::tcx::IString** out, bool flush) {
  try {
    const rzk::icu::TextRange range{input, inputSize};
    oru::string_t output;
    const oru::result_t result = converter_->Convert(&range, &output, flush);
    if (oru::Failed(result)) {
      service::TraceCheckResultFailed(
          GetTracer(), kSource, 63,
          "m_charsetConverter->Convert({input, inputSize}, outputStr, flush)", result);
      return TCX_FAILED;
    }
    StoreOut<tarnex::tcx::IString>(out, new OruString8AdapterTcxString(std::move(output)));
    return TCX_OK;
  } catch (const std::bad_alloc&) {
    TraceBadAlloc(GetTracer(), "Convert bad allocation");
    return TCX_NO_MEMORY;
  }
}

// --- converter factory ------------------------------------------------------

TcxIcuCharsetConverterFactoryAdapter::TcxIcuCharsetConverterFactoryAdapter(
    oru::ITracer* tracer, rzk::icu::ICharsetConverterFactory* factory) noexcept
    : oru::TracerProvider(tracer),
      factory_(oru::ObjectPtr<rzk::icu::ICharsetConverterFactory>::Share(factory)) {}

TcxIcuCharsetConverterFactoryAdapter::~TcxIcuCharsetConverterFactoryAdapter() = default;

TCX_ERROR TcxIcuCharsetConverterFactoryAdapter::createCharsetConverter(
    const char* inputCharset, const char* outputCharset,
    tarnex::tcx::icu::ICharsetConverter** out) {
  try {
    const oru::string_t input(inputCharset);
    const oru::string_t output(outputCharset);
    oru::ObjectPtr<rzk::icu::ICharsetConverter> rzkIcuCharsetConverter;
    const oru::result_t result =
        factory_->CreateCharsetConverter(&input, &output, rzkIcuCharsetConverter.Ref());
    if (oru::Failed(result)) {
      service::TraceCheckResultFailed(GetTracer(), kSource, 84,
                                      "m_charsetConverterFactory->CreateCharsetConverter("
                                      "inputCharset, outputCharset, "
                                      "rzkIcuCharsetConverter.Ref())",
                                      result);
      return result == oru::kErrorInvalidArgument ? TCX_INVALID_ARG : TCX_FAILED;
    }
    // The adapter takes its own reference; ours goes with rzkIcuCharsetConverter.
    StoreOut<tarnex::tcx::icu::ICharsetConverter>(
        out, new TcxIcuCharsetConverterAdapter(GetTracer(), rzkIcuCharsetConverter.get()));
    return TCX_OK;
  } catch (const std::bad_alloc&) {
    TraceBadAlloc(GetTracer(), "CreateCharsetConverter bad allocation");
    return TCX_NO_MEMORY;
  }
}

}  // namespace tn::engines
