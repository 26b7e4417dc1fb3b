// Scripted pipeline components for the content strategy tests: a detector,
// a transformer and an analyser that log every call, in order, into one
// shared CallLog ("http: set 0 text/html"), refuse a chosen setting and
// answer what the test sets. TestStrategy is an ExtendableStrategy whose
// components the test replaces by name and whose protected steps it reaches.

#ifndef RZK_TESTS_ENGINE_CONTENT_PIPELINE_FAKES_H_
#define RZK_TESTS_ENGINE_CONTENT_PIPELINE_FAKES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/analyser/analyser.h"
#include "engine/core/options.h"
#include "engine/detector/detector.h"
#include "engine/session/session_record.h"
#include "engine/strategy/extendable_strategy.h"
#include "engine/transform/transformer.h"
#include "tests/support/engine/fake_text_services.h"

namespace rzk::test {

struct CallLog {
  std::vector<std::string> calls;
  void Add(const std::string& who, const std::string& what) { calls.push_back(who + ": " + what); }
  // The calls of one component, without its name.
  std::vector<std::string> Of(const std::string& who) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(who + ": ", 0) == 0) out.push_back(call.substr(who.size() + 2));
    }
    return out;
  }
};

// The value a settings record carries for its id, as text.
inline std::string WmcValue(const tarnex::tcx::Wmc& record) {
  using namespace tarnex::tcx;
  switch (record.id) {
    case WMC_SIZE_THRESHOLD:
    case WMC_DETECTION_THRESHOLD:
    case WMC_CONTENT_LENGTH:
    case WMC_CONTENT_LENGTH_OFFSET:
    case WMC_ASSIGN_THRESHOLD:
    case WMC_RESEARCH_LEVEL:
      return std::to_string(record.number);
    case WMC_SKIP_CHUNKS:
    case WMC_ASAP:
      return std::to_string(record.flag);
    default:
      return record.text;
  }
}

inline std::string Bytes(const char* data, std::size_t size) {
  return data == nullptr ? "(null)" : std::string(data, size);
}

// Answers for getProperty, by id; refusals for setProperty / getProperty.
struct FakeSettings {
  std::map<std::uint32_t, std::string> texts;
  std::map<std::uint32_t, std::uint32_t> numbers;
  std::map<std::uint32_t, std::uint8_t> flags;
  std::optional<std::uint32_t> refuseSet;
  std::optional<std::uint32_t> refuseGet;

  TCX_ERROR Set(CallLog* log, const std::string& who, const tarnex::tcx::Wmc* record) {
    log->Add(who, "set " + std::to_string(record->id) + " " + WmcValue(*record));
    return refuseSet == record->id ? TCX_INVALID_ARG : TCX_OK;
  }
  TCX_ERROR Get(CallLog* log, const std::string& who, tarnex::tcx::Wmc* record) {
    log->Add(who, "get " + std::to_string(record->id));
    if (refuseGet == record->id) return TCX_INVALID_ARG;
    if (auto it = texts.find(record->id); it != texts.end()) record->text = it->second;
    if (auto it = numbers.find(record->id); it != numbers.end()) record->number = it->second;
    if (auto it = flags.find(record->id); it != flags.end()) record->flag = it->second;
    return TCX_OK;
  }
};

class FakeDetector final : public tarnex::tcx::TCXDetector {
 public:
  FakeDetector(std::string name, CallLog* log) : name_(std::move(name)), log_(log) {}
  TCX_ERROR reset() override {
    log_->Add(name_, "reset");
    return TCX_OK;
  }
  TCX_ERROR processChunk(const char* data, std::uint32_t size) override {
    log_->Add(name_, "chunk " + Bytes(data, size));
    return chunkResult;
  }
  TCX_ERROR finish(const char* data, std::uint32_t size) override {
    log_->Add(name_, "finish " + Bytes(data, size));
    return finishResult;
  }
  TCX_ERROR takeContent(std::string* out) override {
    log_->Add(name_, "take");
    if (!content) return TCX_FALSE;
    *out = *content;
    content.reset();
    return TCX_OK;
  }
  TCX_ERROR clear() override {
    log_->Add(name_, "clear");
    return TCX_OK;
  }
  TCX_ERROR setProperty(const tarnex::tcx::Wmc* record) override {
    return settings.Set(log_, name_, record);
  }
  TCX_ERROR getProperty(tarnex::tcx::Wmc* record) override {
    return settings.Get(log_, name_, record);
  }
  const char* getName() override { return name_.c_str(); }

  TCX_ERROR chunkResult = TCX_OK;
  TCX_ERROR finishResult = TCX_OK;
  std::optional<std::string> content;  // handed over once by takeContent
  FakeSettings settings;

 private:
  std::string name_;
  CallLog* log_;
};

// Converts by copying (an empty input converts to nothing).
class FakeTransformer final : public tarnex::tcx::TCXTransformer {
 public:
  explicit FakeTransformer(CallLog* log) : log_(log) {}
  TCX_ERROR reset() override {
    log_->Add("charset_in", "reset");
    return TCX_OK;
  }
  TCX_ERROR transform(const char* input, std::size_t size, tarnex::tcx::IString** out) override {
    log_->Add("charset_in", "transform " + Bytes(input, size));
    return Convert(input, size, out);
  }
  TCX_ERROR finish(const char* input, std::size_t size, tarnex::tcx::IString** out) override {
    log_->Add("charset_in", "finish " + Bytes(input, size));
    return Convert(input, size, out);
  }
  TCX_ERROR clear() override {
    log_->Add("charset_in", "clear");
    return TCX_OK;
  }
  TCX_ERROR setProperty(const tarnex::tcx::Wmc* record) override {
    return settings.Set(log_, "charset_in", record);
  }
  TCX_ERROR getProperty(tarnex::tcx::Wmc* record) override { return TCX_OK; }
  const char* getName() override { return "fake transformer"; }

  TCX_ERROR result = TCX_OK;
  FakeSettings settings;

 private:
  TCX_ERROR Convert(const char* input, std::size_t size, tarnex::tcx::IString** out) {
    if (result != TCX_OK) return result;
    if (size != 0) *out = new rzk::test::FakeString(std::string(input, size));
    return TCX_OK;
  }
  CallLog* log_;
};

class FakeAnalyser final : public tarnex::tcx::TEnvContentAnalyser {
 public:
  explicit FakeAnalyser(CallLog* log) : log_(log) {}
  TCX_ERROR reset() override {
    log_->Add("analyser", "reset");
    return TCX_OK;
  }
  TCX_ERROR analyseEnvironment(const char* url) override {
    log_->Add("analyser", std::string("env ") + url);
    return environmentResult;
  }
  TCX_ERROR processChunk(const char* data, std::size_t size, void* context,
                         std::uint32_t phase) override {
    log_->Add("analyser", "chunk " + Bytes(data, size) + " " + std::to_string(phase));
    lastContext = context;
    if (throwOnChunk) throw std::runtime_error("chunk exploded");
    return chunkResult;
  }
  TCX_ERROR clear() override {
    log_->Add("analyser", "clear");
    return TCX_OK;
  }
  TCX_ERROR setProperty(const tarnex::tcx::Wmc* record) override {
    return settings.Set(log_, "analyser", record);
  }
  TCX_ERROR getProperty(tarnex::tcx::Wmc* record) override {
    return settings.Get(log_, "analyser", record);
  }

  TCX_ERROR environmentResult = TCX_OK;
  TCX_ERROR chunkResult = TCX_OK;
  bool throwOnChunk = false;
  void* lastContext = nullptr;
  FakeSettings settings;

 private:
  CallLog* log_;
};

// An ExtendableStrategy over fakes: "http", "extendable", "charset_in" and
// "analyser" are fakes logging into log; each can be removed.
class TestStrategy final : public tarnex::tcx::ExtendableStrategy {
 public:
  TestStrategy(tcx_engine* engine, tcx_options* options)
      : ExtendableStrategy(engine, &ownStorages_, options, nullptr, nullptr, "test strategy") {
    for (auto& entry : detectors_) delete entry.second;
    detectors_.clear();
    for (auto& entry : transformers_) delete entry.second;
    transformers_.clear();
    http = new FakeDetector("http", &log);
    extendable = new FakeDetector("extendable", &log);
    transformer = new FakeTransformer(&log);
    analyser = new FakeAnalyser(&log);
    detectors_["http"] = http;
    detectors_["extendable"] = extendable;
    transformers_["charset_in"] = transformer;
    analysers_["analyser"] = analyser;
    mimeTable_ = tarnex::tcx::mimeTypes;
    // What a decided text/html response answers.
    http->settings.texts[tarnex::tcx::WMC_CONTENT_TYPE] = "text/html";
    http->settings.texts[tarnex::tcx::WMC_CHARSET] = "utf-8";
    extendable->settings.texts[tarnex::tcx::WMC_CONTENT_TYPE] = "text/x-script";
  }

  TCX_ERROR process(const char* url, int kind, const void* data, std::uint32_t length, int phase,
                    std::uint32_t* verdict, tarnex::tcx::PropertyList* results) override {
    return processContent(url, static_cast<const char*>(data), length, phase);
  }
  std::uint32_t getDetectionSizeThreshold() override { return 8192; }
  TCX_ERROR configureAnalyser(const char* text) override {
    log.Add("strategy", std::string("configure ") + (text != nullptr ? text : "(null)"));
    return configureResult;
  }

  void RemoveDetector(const std::string& name) {
    delete detectors_[name];
    detectors_.erase(name);
  }
  void RemoveTransformer() {
    delete transformers_["charset_in"];
    transformers_.clear();
  }
  void RemoveAnalyser() {
    delete analysers_["analyser"];
    analysers_.clear();
  }
  void SetMimeTable(const char* const (*table)[tarnex::tcx::kMimeRowSize]) { mimeTable_ = table; }
  void SetSkipChunks(bool on) { skipChunks_ = on; }

  using ExtendableStrategy::isUnsupportedMimeType;

  TCX_ERROR Feed(const char* url, const std::string& data, int phase) {
    return processContent(url, data.empty() ? nullptr : data.data(),
                          static_cast<std::uint32_t>(data.size()), phase);
  }

  CallLog log;
  FakeDetector* http;
  FakeDetector* extendable;
  FakeTransformer* transformer;
  FakeAnalyser* analyser;
  TCX_ERROR configureResult = TCX_OK;

 private:
  tarnex::tcx::StorageList ownStorages_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_ENGINE_CONTENT_PIPELINE_FAKES_H_
