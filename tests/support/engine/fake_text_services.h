// Text services for engine tests, each with failure injection:
//   FakeCaseMap          lowers ASCII letters, leaves other bytes alone;
//   FakeCharsetDetector  answers a scripted match or result;
//   FakeConverterFactory makes converters that copy their input, or fails.
// FakeString is the IString they hand out; FakeString::Live() counts the
// ones not yet deleted, so a test sees one the engine failed to delete.
//
// Thread safety: the services may be called from several threads at once
// (counters are atomic); configure them before sharing.

#ifndef RZK_TESTS_SUPPORT_ENGINE_FAKE_TEXT_SERVICES_H_
#define RZK_TESTS_SUPPORT_ENGINE_FAKE_TEXT_SERVICES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/tcx.h"

namespace rzk::test {

class FakeString final : public tarnex::tcx::IString {
 public:
  explicit FakeString(std::string text);
  ~FakeString() override;
  const char* data() const override { return text_.data(); }
  std::size_t size() const override { return text_.size(); }
  static long Live();

 private:
  std::string text_;
};

class FakeCaseMap final : public tarnex::tcx::icu::ICaseMap {
 public:
  TCX_ERROR utf8ToLower(const char* input, std::size_t inputSize,
                        tarnex::tcx::IString** out) override;

  // Every call answers result (non-zero) from now on; with handOut the
  // lowered text is still handed out, as a careless host might.
  void Fail(TCX_ERROR result, bool handOut = false) {
    failure_ = result;
    handOut_ = handOut;
  }
  // Calls answer 0 without handing out a string.
  void AnswerNothing(bool on) { nothing_ = on; }
  int calls() const { return calls_.load(); }

 private:
  TCX_ERROR failure_ = TCX_OK;
  bool handOut_ = false;
  bool nothing_ = false;
  std::atomic<int> calls_{0};
};

class FakeCharsetDetector final : public tarnex::tcx::icu::ICharsetDetector {
 public:
  TCX_ERROR detect(const char* input, std::size_t inputSize, bool inputFilter,
                   tarnex::tcx::icu::CharsetMatch* match) override;

  // The answer of every call: result, and the match filled when it is 0.
  void Answer(TCX_ERROR result, std::string charset = "UTF-8", std::int32_t confidence = 100) {
    result_ = result;
    charset_ = std::move(charset);
    confidence_ = confidence;
  }
  int calls() const { return calls_.load(); }
  bool lastFilter() const { return lastFilter_.load(); }

 private:
  TCX_ERROR result_ = TCX_NO_MATCH;
  std::string charset_;
  std::int32_t confidence_ = 0;
  std::atomic<int> calls_{0};
  std::atomic<bool> lastFilter_{false};
};

// Converts by copying; Fail makes convert answer the result.
class FakeConverter final : public tarnex::tcx::icu::ICharsetConverter {
 public:
  FakeConverter(std::string from, std::string to, TCX_ERROR failure);
  ~FakeConverter() override;
  TCX_ERROR convert(const char* input, std::size_t inputSize, tarnex::tcx::IString** out,
                    bool flush) override;
  const std::string& from() const { return from_; }
  const std::string& to() const { return to_; }
  static long Live();

 private:
  std::string from_;
  std::string to_;
  TCX_ERROR failure_;
};

class FakeConverterFactory final : public tarnex::tcx::icu::ICharsetConverterFactory {
 public:
  TCX_ERROR createCharsetConverter(const char* inputCharset, const char* outputCharset,
                                   tarnex::tcx::icu::ICharsetConverter** out) override;

  // createCharsetConverter answers result (non-zero) and makes nothing.
  void FailCreate(TCX_ERROR result) { createFailure_ = result; }
  // Converters made from now on fail every convert with result.
  void FailConvert(TCX_ERROR result) { convertFailure_ = result; }
  // Only charsets in this space-separated list are known (empty: all).
  void KnownCharsets(const std::string& list) {
    known_.assign(1, ' ');
    known_.append(list).push_back(' ');
  }
  int calls() const { return calls_.load(); }

 private:
  TCX_ERROR createFailure_ = TCX_OK;
  TCX_ERROR convertFailure_ = TCX_OK;
  std::string known_;
  std::atomic<int> calls_{0};
};

// The three services together, as the host lends them.
struct FakeTextServices {
  FakeCaseMap caseMap;
  FakeCharsetDetector detector;
  FakeConverterFactory converters;
  // tcx_engine_set_icu_facade with the three.
  TCX_ERROR Install(tcx_engine* engine);
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_FAKE_TEXT_SERVICES_H_
