// The engine's text-service facades (engine/tcx.h) over the ICU services of
// this folder, for engine tests and fuzz targets, each with failure injection
// (FailurePlan: the facade answers the planned code and does no work).
//
//   rzk::test::icu::TcxCaseMap caseMap;
//   rzk::test::icu::TcxCharsetDetector detector;
//   rzk::test::icu::TcxConverterFactory factory;
//   tcx_engine_set_icu_facade(engine, &caseMap, &detector, &factory);
//
// Results: 0 done; 3 on an ICU failure; the detector 10 when nothing matched;
// the factory 5 for a null or empty charset name and 3 for an unknown one.
// Every IString and converter handed out belongs to the caller; an object
// that *out already held is deleted once the new one is stored, as the
// service's adapters do, so *out must be null or owned by the caller.
//
// Ownership: a converter refers to the failure plan of the factory that made
// it, so the factory must outlive its converters.
// Thread safety: the facades may be called from several threads at once; a
// converter by one thread at a time. Setters are for the test's own thread
// while no call runs. Exceptions: std::bad_alloc only.

#ifndef RZK_TESTS_SUPPORT_ICU_TCX_ICU_FACADES_H_
#define RZK_TESTS_SUPPORT_ICU_TCX_ICU_FACADES_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/tcx.h"
#include "tests/support/icu/charset_conversion.h"
#include "tests/support/icu/failure_plan.h"

namespace rzk::test::icu {

// An IString over an owned std::string.
class OwnedString final : public tarnex::tcx::IString {
 public:
  explicit OwnedString(std::string text) : text_(std::move(text)) {}
  const char* data() const override { return text_.c_str(); }
  std::size_t size() const override { return text_.size(); }

 private:
  std::string text_;
};

class TcxCaseMap final : public tarnex::tcx::icu::ICaseMap {
 public:
  TCX_ERROR utf8ToLower(const char* input, std::size_t inputSize,
                        tarnex::tcx::IString** out) override;
  FailurePlan& failures() { return failures_; }

 private:
  FailurePlan failures_;
};

class TcxCharsetDetector final : public tarnex::tcx::icu::ICharsetDetector {
 public:
  TCX_ERROR detect(const char* input, std::size_t inputSize, bool inputFilter,
                   tarnex::tcx::icu::CharsetMatch* match) override;

  // Every later detection answers this match (with 0) instead of asking ICU.
  void AnswerWith(tarnex::tcx::icu::CharsetMatch match);
  void AnswerFromIcu();
  FailurePlan& failures() { return failures_; }

 private:
  FailurePlan failures_;
  std::mutex mutex_;
  std::optional<tarnex::tcx::icu::CharsetMatch> answer_;
};

class TcxConverter final : public tarnex::tcx::icu::ICharsetConverter {
 public:
  TcxConverter(std::unique_ptr<CharsetConversion> conversion, FailurePlan* failures,
               std::shared_ptr<std::atomic<int>> live);
  ~TcxConverter() override;
  TCX_ERROR convert(const char* input, std::size_t inputSize, tarnex::tcx::IString** out,
                    bool flush) override;

 private:
  std::unique_ptr<CharsetConversion> conversion_;
  FailurePlan* failures_;
  std::shared_ptr<std::atomic<int>> live_;
};

class TcxConverterFactory final : public tarnex::tcx::icu::ICharsetConverterFactory {
 public:
  TCX_ERROR createCharsetConverter(const char* inputCharset, const char* outputCharset,
                                   tarnex::tcx::icu::ICharsetConverter** out) override;

  // Names (compared without regard to ASCII case) answered with `code`.
  void Refuse(std::string charset, TCX_ERROR code = TCX_FAILED);
  // Calls of createCharsetConverter, as (input, output) pairs, in order.
  std::vector<std::pair<std::string, std::string>> Requests() const;
  // Converters made by createCharsetConverter and not yet deleted.
  int LiveConverters() const;

  FailurePlan& failures() { return failures_; }
  // Shared by every converter this factory makes.
  FailurePlan& conversionFailures() { return conversionFailures_; }

 private:
  FailurePlan failures_;
  FailurePlan conversionFailures_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, TCX_ERROR>> refused_;
  std::vector<std::pair<std::string, std::string>> requests_;
  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace rzk::test::icu

#endif  // RZK_TESTS_SUPPORT_ICU_TCX_ICU_FACADES_H_
