// The host's ICU-backed text services over the core of tests/support/icu:
// rzk::host::HostCaseMap (0x4cd331b7), HostCharsetDetector (0x107eb90),
// HostCharsetConverterFactory (0x1b2b7d0f) and the HostCharsetConverter
// objects the factory hands out, gathered in rzk::host::TextServices.
//
// Results: 0 done; 0x80000046 for a null argument, a range whose text is
// null with a size, or (factory) an empty or unknown charset; the detector
// 0x8000004a ("Not matched") when no charset fits; 0x80000040 when ICU
// refuses; 0x80000041 when memory runs out. Each service has a failure plan
// that answers a chosen code instead of working. Outputs are appended to.
//
// Ownership: the three services live in their TextServices (they never free
// themselves); a converter is a counted object (one reference for the
// receiver, counted by the ledger) that refers to its factory's failure
// plan, so the factory must outlive its converters.
// Thread safety: the services may be called from several threads at once; a
// converter by one thread at a time.

#ifndef RZK_TESTS_SUPPORT_HOST_TEXT_SERVICES_H_
#define RZK_TESTS_SUPPORT_HOST_TEXT_SERVICES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/case_map.h"
#include "runtime/host/charset_converter.h"
#include "runtime/host/charset_converter_factory.h"
#include "runtime/host/charset_detector.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/host_service_locator.h"
#include "tests/support/host/object_ledger.h"
#include "tests/support/icu/charset_conversion.h"
#include "tests/support/icu/failure_plan.h"

namespace rzk::host {

class HostCaseMap final : public rzk::test::HostObject<rzk::icu::ICaseMap> {
 public:
  oru::result_t Utf8ToLower(const rzk::icu::TextRange* input,
                            oru::string_t* output) noexcept override;
  rzk::test::icu::FailurePlan& plan() { return plan_; }

 private:
  rzk::test::icu::FailurePlan plan_;
};

class HostCharsetDetector final : public rzk::test::HostObject<rzk::icu::ICharsetDetector> {
 public:
  oru::result_t Detect(const rzk::icu::TextRange* input, bool inputFilter,
                       rzk::icu::CharsetMatch* match) noexcept override;
  rzk::test::icu::FailurePlan& plan() { return plan_; }

 private:
  rzk::test::icu::FailurePlan plan_;
};

class HostCharsetConverter final : public CountedObject<rzk::icu::ICharsetConverter> {
 public:
  HostCharsetConverter(ObjectLedger* ledger, rzk::test::icu::FailurePlan* plan,
                       std::unique_ptr<rzk::test::icu::CharsetConversion> conversion)
      : CountedObject(ledger), plan_(plan), conversion_(std::move(conversion)) {}

  oru::result_t Convert(const rzk::icu::TextRange* input, oru::string_t* output,
                        bool flush) noexcept override;

 private:
  ~HostCharsetConverter() override = default;

  rzk::test::icu::FailurePlan* const plan_;
  const std::unique_ptr<rzk::test::icu::CharsetConversion> conversion_;
};

class HostCharsetConverterFactory final
    : public rzk::test::HostObject<rzk::icu::ICharsetConverterFactory> {
 public:
  explicit HostCharsetConverterFactory(ObjectLedger* ledger) : ledger_(ledger) {}

  oru::result_t CreateCharsetConverter(const oru::string_t* inputCharset,
                                       const oru::string_t* outputCharset,
                                       rzk::icu::ICharsetConverter** converter) noexcept override;

  // Planned failures of CreateCharsetConverter, and of every Convert of the
  // converters made here.
  rzk::test::icu::FailurePlan& plan() { return plan_; }
  rzk::test::icu::FailurePlan& convertPlan() { return convertPlan_; }

 private:
  ObjectLedger* const ledger_;
  rzk::test::icu::FailurePlan plan_;
  rzk::test::icu::FailurePlan convertPlan_;
};

class TextServices {
 public:
  // `ledger` counts the converters handed out (may be null).
  explicit TextServices(ObjectLedger* ledger) : factory_(ledger) {}

  // Registers the three services with `locator`.
  void ProvideTo(HostServiceLocator& locator);
  // Each service's name and reference count.
  std::vector<std::pair<std::string, std::uint32_t>> RefCounts() const;

  HostCaseMap& caseMap() { return caseMap_; }
  HostCharsetDetector& detector() { return detector_; }
  HostCharsetConverterFactory& factory() { return factory_; }

 private:
  HostCaseMap caseMap_;
  HostCharsetDetector detector_;
  HostCharsetConverterFactory factory_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_TEXT_SERVICES_H_
