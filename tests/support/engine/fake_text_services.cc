/*
 * Provides scriptable case mapping, charset detection and conversion for an engine. Results go out
 * as new FakeString or FakeConverter objects that the receiver must delete. Their constructors and
 * destructors keep process-wide live counts, while each service counts its own calls, including
 * those that fail.
 */
#include "tests/support/engine/fake_text_services.h"

#include <cctype>
#include <cstring>

namespace rzk::test {
namespace {

// These counts span all engines and tests in the process, so compare them with an earlier reading
// when other objects may be alive.
std::atomic<long> liveStrings{0};
std::atomic<long> liveConverters{0};

bool Known(const std::string& list, const char* charset) {
  if (list.empty()) return true;
  if (charset == nullptr) return false;
  // Spaces on both sides make only whole names match: with " UTF-8 " listed, "UTF" is not found.
  // Case matters.
  std::string key(1, ' ');
  key.append(charset).push_back(' ');
  return list.find(key) != std::string::npos;
}

// 'A'-'Z' to 'a'-'z', every other byte unchanged; sixteen bytes a step.
void LowerAscii(std::string& text) {
  using Bytes = signed char __attribute__((vector_size(16)));
  char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  // A 20-byte text takes one 16-byte step, and the loop below handles the last 4.
  for (; i + sizeof(Bytes) <= size; i += sizeof(Bytes)) {
    Bytes block;
    // Copying in and out with memcpy avoids any need for the text to be aligned.
    std::memcpy(&block, bytes + i, sizeof block);
    // Bytes 0x80-0xFF are negative here, so only 'A'-'Z' are selected.
    const Bytes upper = (block >= 'A') & (block <= 'Z');
    // Selected lanes are all ones, so the mask adds 0x20 to them alone: 'A' 0x41 becomes 'a' 0x61.
    block |= upper & 0x20;
    std::memcpy(bytes + i, &block, sizeof block);
  }
  for (; i < size; ++i) {
    char& c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

FakeString::FakeString(std::string text) : text_(std::move(text)) { ++liveStrings; }
FakeString::~FakeString() { --liveStrings; }
long FakeString::Live() { return liveStrings.load(); }

TCX_ERROR FakeCaseMap::utf8ToLower(const char* input, std::size_t inputSize,
                                   tarnex::tcx::IString** out) {
  ++calls_;
  // This setting wins over a configured failure, and *out is left as it was.
  if (nothing_) return TCX_OK;
  // Null input counts as empty text, whatever size is given.
  std::string lowered(input != nullptr ? input : "", input != nullptr ? inputSize : 0);
  LowerAscii(lowered);
  if (failure_ != TCX_OK) {
    if (handOut_ && out != nullptr) *out = new FakeString(std::move(lowered));
    return failure_;
  }
  if (out == nullptr) return TCX_INVALID_ARG;
  *out = new FakeString(std::move(lowered));
  return TCX_OK;
}

TCX_ERROR FakeCharsetDetector::detect(const char*, std::size_t, bool inputFilter,
                                      tarnex::tcx::icu::CharsetMatch* match) {
  ++calls_;
  lastFilter_ = inputFilter;
  // On any other result the caller's match is left untouched.
  if (result_ == TCX_OK && match != nullptr) {
    match->confidence = confidence_;
    match->charset = charset_;
    match->language.clear();
  }
  return result_;
}

FakeConverter::FakeConverter(std::string from, std::string to, TCX_ERROR failure)
    : from_(std::move(from)), to_(std::move(to)), failure_(failure) {
  ++liveConverters;
}
FakeConverter::~FakeConverter() { --liveConverters; }
long FakeConverter::Live() { return liveConverters.load(); }

TCX_ERROR FakeConverter::convert(const char* input, std::size_t inputSize,
                                 tarnex::tcx::IString** out, bool) {
  // The failure was fixed when the converter was made, so a later FailConvert on the factory does
  // not change it.
  if (failure_ != TCX_OK) return failure_;
  if (out == nullptr) return TCX_INVALID_ARG;
  *out = new FakeString(std::string(input != nullptr ? input : "", input != nullptr ? inputSize : 0));
  return TCX_OK;
}

TCX_ERROR FakeConverterFactory::createCharsetConverter(const char* inputCharset,
                                                       const char* outputCharset,
                                                       tarnex::tcx::icu::ICharsetConverter** out) {
  ++calls_;
  if (createFailure_ != TCX_OK) return createFailure_;
  if (out == nullptr || inputCharset == nullptr || outputCharset == nullptr) {
    return TCX_INVALID_ARG;
  }
  // An unknown name on either side answers TCX_FAILED, unlike the TCX_INVALID_ARG for null
  // pointers above.
  if (!Known(known_, inputCharset) || !Known(known_, outputCharset)) return TCX_FAILED;
  *out = new FakeConverter(inputCharset, outputCharset, convertFailure_);
  return TCX_OK;
}

TCX_ERROR FakeTextServices::Install(tcx_engine* engine) {
  // The engine is given the addresses of these members, so this struct must stay in place while
  // the engine uses them.
  return tcx_engine_set_icu_facade(engine, &caseMap, &detector, &converters);
}

}  // namespace rzk::test
