// The engine's text-service facades over the host's ICU-backed services, and
// the engine string over a framework string.
//
//   TcxIcuCaseMapAdapter                 ICaseMap::utf8ToLower       -> rzk::icu::ICaseMap
//   TcxIcuCharsetDetectorAdapter         ICharsetDetector::detect    -> rzk::icu::ICharsetDetector
//   TcxIcuCharsetConverterFactoryAdapter createCharsetConverter      -> rzk::icu::ICharsetConverterFactory
//   TcxIcuCharsetConverterAdapter        ICharsetConverter::convert  -> rzk::icu::ICharsetConverter
//
// Each adapter holds one reference to its host service and one to the host
// tracer (which may be null); destroying it releases the service, then the
// tracer. A failing host call is traced at level 300 as a check line and
// answered with a TCX_ERROR; a failed allocation is traced as "<host method>
// bad allocation" and answered 4 (TCX_NO_MEMORY); other exceptions pass to
// the engine. Strings and converters handed out belong to the engine; an
// object already in the engine's out pointer is deleted after the new one is
// stored.
//
// Thread safety: the adapters keep no state between calls (a converter
// adapter's host converter keeps its own, and belongs to one session).

#ifndef RZK_SERVICE_TCX_ICU_ADAPTERS_H_
#define RZK_SERVICE_TCX_ICU_ADAPTERS_H_

#include <cstddef>

#include "engine/tcx.h"
#include "runtime/host/case_map.h"
#include "runtime/host/charset_converter.h"
#include "runtime/host/charset_converter_factory.h"
#include "runtime/host/charset_detector.h"
#include "runtime/host/tracer.h"
#include "runtime/object/non_copyable.h"
#include "runtime/object/object_ptr.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"

namespace tn::engines {

// The host answer of a detection without result ("Not matched").
inline constexpr oru::result_t kHostNotMatched = 0x8000004a;

class OruString8AdapterTcxString final : public tarnex::tcx::IString {
 public:
  // Takes the string's buffer over (an inline text is copied).
  explicit OruString8AdapterTcxString(oru::string_t&& text) noexcept;
  ~OruString8AdapterTcxString() override;

  const char* data() const override { return text_.data(); }
  std::size_t size() const override { return static_cast<std::size_t>(text_.size()); }

 private:
  oru::string_t text_;
};

class TcxIcuCaseMapAdapter final : public i_tcx_icu_case_map,
                                   public oru::TracerProvider,
                                   public oru::NonCopyable {
 public:
  TcxIcuCaseMapAdapter(oru::ITracer* tracer, rzk::icu::ICaseMap* caseMap) noexcept;
  ~TcxIcuCaseMapAdapter() override;

  TCX_ERROR utf8ToLower(const char* input, std::size_t inputSize,
                        tarnex::tcx::IString** out) override;

 private:
  oru::ObjectPtr<rzk::icu::ICaseMap> caseMap_;
};

class TcxIcuCharsetDetectorAdapter final : public i_tcx_icu_charset_detector,
                                           public oru::TracerProvider,
                                           public oru::NonCopyable {
 public:
  TcxIcuCharsetDetectorAdapter(oru::ITracer* tracer,
                               rzk::icu::ICharsetDetector* detector) noexcept;
  ~TcxIcuCharsetDetectorAdapter() override;

  TCX_ERROR detect(const char* input, std::size_t inputSize, bool inputFilter,
                   tarnex::tcx::icu::CharsetMatch* match) override;

 private:
  oru::ObjectPtr<rzk::icu::ICharsetDetector> detector_;
};

class TcxIcuCharsetConverterAdapter final : public tarnex::tcx::icu::ICharsetConverter,
                                            public oru::TracerProvider,
                                            public oru::NonCopyable {
 public:
  TcxIcuCharsetConverterAdapter(oru::ITracer* tracer,
                                rzk::icu::ICharsetConverter* converter) noexcept;
  ~TcxIcuCharsetConverterAdapter() override;

  TCX_ERROR convert(const char* input, std::size_t inputSize, tarnex::tcx::IString** out,
                    bool flush) override;

 private:
  oru::ObjectPtr<rzk::icu::ICharsetConverter> converter_;
};

class TcxIcuCharsetConverterFactoryAdapter final : public i_tcx_icu_charset_converter_factory,
                                                   public oru::TracerProvider,
                                                   public oru::NonCopyable {
 public:
  TcxIcuCharsetConverterFactoryAdapter(oru::ITracer* tracer,
                                       rzk::icu::ICharsetConverterFactory* factory) noexcept;
  ~TcxIcuCharsetConverterFactoryAdapter() override;

  TCX_ERROR createCharsetConverter(const char* inputCharset, const char* outputCharset,
                                   tarnex::tcx::icu::ICharsetConverter** out) override;

 private:
  oru::ObjectPtr<rzk::icu::ICharsetConverterFactory> factory_;
};

}  // namespace tn::engines

#endif  // RZK_SERVICE_TCX_ICU_ADAPTERS_H_
