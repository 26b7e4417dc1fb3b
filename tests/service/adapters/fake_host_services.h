// Fakes of the host services the service calls, for the adapter tests:
// text services, resolver, data storage, unpacker and streams.
//
// Long-lived fakes are HostObjects (the test's stack owns them and checks
// their counts); objects the fakes hand out (converters, opened items,
// streams) are heap objects that free themselves at count 0 and are counted
// in LiveHandedOut(). Every fake can answer a planned failure code, and may
// log its releases into a shared journal so that a test sees their order.
//
// Thread safety: none beyond atomic counts; tests call them from one thread.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_FAKE_HOST_SERVICES_H_
#define RZK_TESTS_SERVICE_ADAPTERS_FAKE_HOST_SERVICES_H_

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/host/case_map.h"
#include "runtime/host/charset_converter.h"
#include "runtime/host/charset_converter_factory.h"
#include "runtime/host/charset_detector.h"
#include "runtime/host/data_storage.h"
#include "runtime/host/host_resolver.h"
#include "runtime/host/readable_stream.h"
#include "runtime/host/unpacker.h"
#include "runtime/result/result_codes.h"
#include "tests/support/host/host_object.h"

namespace rzk::test::adapters {

using Journal = std::vector<std::string>;

// A static inside an inline function is one object for the whole program, so the files that
// include this header share the counter.
inline std::atomic<int>& LiveHandedOut() {
  static std::atomic<int> live{0};
  return live;
}

// Keeps the low byte of each unit, so it is exact up to U+00FF only: U+0141 would come out as 'A'.
// Enough for the ASCII paths used in the tests.
inline std::string Narrow(const oru::wstring_t& text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(static_cast<char>(c));
  return narrow;
}

// Turns each byte into one unit and does not decode UTF-8. The step through unsigned char keeps
// byte 0xE9 as 0x00E9; a signed char would be extended to 0xFFE9.
inline oru::wstring_t Wide(const std::string& text) {
  oru::wstring_t wide;
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

// A HostObject that writes "release <name>" into a journal on every Release.
template <class Interface>
class JournaledObject : public HostObject<Interface> {
 public:
  // The journal is not owned and must outlive the last Release of this object. Until this is
  // called the pointer is null and nothing is logged. The method hides the alias of the same name,
  // hence the qualified adapters::Journal.
  void Journal(adapters::Journal* journal, std::string name) {
    journal_ = journal;
    name_ = std::move(name);
  }
  std::uint32_t Release() noexcept override {
    // Logged before the count drops, and for each Release, not just the one that brings it to its
    // lowest value.
    if (journal_ != nullptr) journal_->push_back("release " + name_);
    return HostObject<Interface>::Release();
  }

 private:
  adapters::Journal* journal_ = nullptr;
  std::string name_;
};

// A heap object handed out by a fake; deletes itself at count 0.
template <class Interface>
class HandedOut : public Interface {
 public:
  // The count starts at 1, so whoever receives the new object owns it and owes one Release.
  HandedOut() { LiveHandedOut().fetch_add(1); }
  // Virtual, so that `delete this` in Release destroys the derived fake with its strings.
  virtual ~HandedOut() { LiveHandedOut().fetch_sub(1); }
  // A copy would be destroyed without having been added to the live count, so copying is ruled
  // out.
  HandedOut(const HandedOut&) = delete;
  HandedOut& operator=(const HandedOut&) = delete;

  std::uint32_t AddRef() noexcept override { return count_.fetch_add(1) + 1; }
  std::uint32_t Release() noexcept override {
    // fetch_sub returns the old value, hence the - 1. The result is kept in a local because the
    // member is gone after the delete.
    const std::uint32_t count = count_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }
  oru::result_t QueryInterface(oru::iid_t, void**) noexcept override {
    return oru::kErrorInterfaceNotSupported;
  }
  std::uint32_t RefCount() const { return count_.load(); }

 private:
  std::atomic<std::uint32_t> count_{1};
};

// --- text services -----------------------------------------------------------

class FakeCaseMap final : public JournaledObject<rzk::icu::ICaseMap> {
 public:
  // The call and its input are recorded before the planned answer is looked at, so a test can
  // inspect failed calls too. On failure the output stays untouched; on success the lowered text
  // is appended to what it already holds.
  oru::result_t Utf8ToLower(const rzk::icu::TextRange* input,
                            oru::string_t* output) noexcept override {
    ++calls;
    lastInput.assign(input->data, input->size);
    if (oru::Failed(answer)) return answer;
    for (char c : lastInput) {
      // tolower is defined for unsigned char values only, so a negative char from a UTF-8 byte has
      // to be converted first.
      output->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return answer;
  }
  oru::result_t answer = 0;
  int calls = 0;
  std::string lastInput;
};

class FakeCharsetDetector final : public JournaledObject<rzk::icu::ICharsetDetector> {
 public:
  // Reports the planned match whatever the input is. A failure code leaves `match` unchanged,
  // while a non-zero success code is returned together with the filled match.
  oru::result_t Detect(const rzk::icu::TextRange* input, bool inputFilter,
                       rzk::icu::CharsetMatch* match) noexcept override {
    ++calls;
    lastInput.assign(input->data, input->size);
    lastFilter = inputFilter;
    if (oru::Failed(answer)) return answer;
    match->confidence = confidence;
    match->charset.assign(charset.data(), charset.size());
    match->language.assign(language.data(), language.size());
    return answer;
  }
  oru::result_t answer = 0;
  std::int32_t confidence = 80;
  std::string charset = "windows-1251";
  std::string language = "ru";
  int calls = 0;
  std::string lastInput;
  bool lastFilter = false;
};

// Converts by upper-casing ASCII; keeps how often it was called.
class FakeConverter final : public HandedOut<rzk::icu::ICharsetConverter> {
 public:
  // Appends the upper-cased input, so a test can see from the text alone that it went through the
  // converter. The flush flag is recorded even when the call is planned to fail.
  oru::result_t Convert(const rzk::icu::TextRange* input, oru::string_t* output,
                        bool flush) noexcept override {
    lastFlush = flush;
    if (oru::Failed(answer)) return answer;
    for (std::uint64_t i = 0; i < input->size; ++i) {
      output->push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(input->data[i]))));
    }
    return answer;
  }
  oru::result_t answer = 0;
  bool lastFlush = false;
};

class FakeConverterFactory final : public JournaledObject<rzk::icu::ICharsetConverterFactory> {
 public:
  oru::result_t CreateCharsetConverter(const oru::string_t* inputCharset,
                                       const oru::string_t* outputCharset,
                                       rzk::icu::ICharsetConverter** converter) noexcept override {
    ++calls;
    lastInput.assign(inputCharset->data(), inputCharset->size());
    lastOutput.assign(outputCharset->data(), outputCharset->size());
    if (oru::Failed(answer)) return answer;
    auto* made = new FakeConverter;
    // The planned answer is copied when the converter is made; changing converterAnswer later
    // affects only the converters made after that.
    made->answer = converterAnswer;
    // Not owned: the caller holds the single count, so this pointer is valid only until the
    // converter is released.
    lastMade = made;
    *converter = made;
    return answer;
  }
  oru::result_t answer = 0;
  oru::result_t converterAnswer = 0;
  int calls = 0;
  std::string lastInput, lastOutput;
  FakeConverter* lastMade = nullptr;
};

class FakeResolver final : public JournaledObject<rzk::IHostResolver> {
 public:
  oru::result_t Lookup(const oru::string_t*, oru::vector_t<oru::string_t>*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  // Gives the same names for whatever address is asked, appended to `domains` in the order of
  // `names`.
  oru::result_t ReverseLookup(const oru::string_t* address,
                              oru::vector_t<oru::string_t>* domains) noexcept override {
    ++calls;
    lastAddress.assign(address->data(), address->size());
    if (oru::Failed(answer)) return answer;
    for (const std::string& name : names) domains->emplace_back(name.data(), name.size());
    return answer;
  }
  oru::result_t answer = 0;
  std::vector<std::string> names;
  int calls = 0;
  std::string lastAddress;
};

// --- storage, unpacker, streams ---------------------------------------------

// What a stream answers; each field a planned result, 0 for success.
struct StreamPlan {
  oru::result_t sizeAnswer = 0;
  oru::result_t seekAnswer = 0;
  oru::result_t readAnswer = 0;
  // Lets the reported size disagree with the content: 10 bytes with a delta of -4 are reported as
  // 6.
  std::int64_t sizeDelta = 0;  // reported size = content size + delta
  // The full data is still copied and the position moves past it; only the reported count shrinks.
  // With 10 bytes read and 3 here, Read answers 7, and never less than 0.
  std::uint32_t shortBy = 0;   // Read reports this many bytes fewer
  // Takes precedence over sizeDelta, for sizes that would be awkward to reach with a delta.
  std::uint64_t reportedSize = 0;  // when not 0, the size GetSize answers
};

class FakeStream final : public HandedOut<oru::IReadableStream> {
 public:
  // The stream keeps its own copy of the content and plan, so it does not depend on the item it
  // was unpacked from.
  FakeStream(std::string content, StreamPlan plan, std::string name)
      : content_(std::move(content)), plan_(plan), name_(std::move(name)) {}

  oru::result_t Read(void* buffer, std::uint64_t size, std::uint32_t* read) noexcept override {
    ++readCalls;
    if (oru::Failed(plan_.readAnswer)) return plan_.readAnswer;
    // Reads what is left but no more than asked: with 10 bytes of content at position 4, a request
    // for 100 copies 6. At the end it succeeds with 0 bytes.
    std::uint64_t n = content_.size() - position_;
    if (n > size) n = size;
    std::memcpy(buffer, content_.data() + position_, n);
    position_ += n;
    *read = static_cast<std::uint32_t>(n > plan_.shortBy ? n - plan_.shortBy : 0);
    return 0;
  }
  oru::result_t Skip(std::uint64_t, std::uint64_t*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  // Takes the offset as counted from the start whatever `origin` says, and leaves `position`
  // unwritten. The arguments are recorded so that a test can check how the stream was rewound.
  oru::result_t Seek(std::int64_t offset, std::uint32_t origin,
                     std::uint64_t* position) noexcept override {
    ++seekCalls;
    lastSeek = {offset, origin, position == nullptr};
    if (oru::Failed(plan_.seekAnswer)) return plan_.seekAnswer;
    position_ = static_cast<std::uint64_t>(offset);
    return 0;
  }
  oru::result_t GetPosition(std::uint64_t* position) noexcept override {
    *position = position_;
    return 0;
  }
  oru::result_t GetSize(std::uint64_t* size) noexcept override {
    ++sizeCalls;
    if (oru::Failed(plan_.sizeAnswer)) return plan_.sizeAnswer;
    *size = plan_.reportedSize != 0
                ? plan_.reportedSize
                : static_cast<std::uint64_t>(static_cast<std::int64_t>(content_.size()) +
                                             plan_.sizeDelta);
    return 0;
  }

  const std::string& name() const { return name_; }

  struct SeekCall {
    std::int64_t offset;
    std::uint32_t origin;
    bool nullPosition;
  };
  // Values no ordinary rewind would pass, so a test can tell that Seek was not called.
  SeekCall lastSeek{-1, 99, false};
  int readCalls = 0, seekCalls = 0, sizeCalls = 0;

 private:
  std::string content_;
  StreamPlan plan_;
  std::string name_;
  std::uint64_t position_ = 0;
};

// An opened storage item: its path and content.
class FakeItem final : public HandedOut<oru::IObject> {
 public:
  // In the initializers the names inside std::move mean the parameters, not the members they share
  // their names with.
  FakeItem(std::string path, std::string content)
      : path(std::move(path)), content(std::move(content)) {}
  std::string path;
  std::string content;
};

class FakeStorage final : public JournaledObject<oru::IDataStorage> {
 public:
  // Listed in the order added; `content` is what opening gives.
  void Add(const std::string& name, const std::string& content) {
    // A name added twice is listed twice, while the map keeps one content, the latest.
    names_.push_back(name);
    contents_[name] = content;
  }

  oru::result_t OpenItem(const oru::wstring_t* path, std::uint32_t mode,
                         oru::IObject** item) noexcept override {
    const std::string narrow = Narrow(*path);
    // Logged before the planned failure is looked up, so `opened` lists attempts and not just
    // successes.
    opened.push_back(narrow);
    lastMode = mode;
    // The presence of the path decides, not its value, so an entry has to be erased before the
    // item can be opened again.
    if (failOpen.count(narrow) != 0) return failOpen[narrow];
    const std::size_t slash = narrow.rfind('/');
    // Content is stored by bare name, so "db/pc0001.dat" and "/pc0001.dat" both give that of
    // "pc0001.dat". A name that was never added opens with empty content.
    const std::string name = slash == std::string::npos ? narrow : narrow.substr(slash + 1);
    *item = new FakeItem(narrow, contents_[name]);
    return 0;
  }
  oru::result_t ItemExists(const oru::wstring_t*, std::uint8_t*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t RemoveItem(const oru::wstring_t*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  // Answers the same names for whatever folder is asked; the folder is only recorded. A planned
  // failure leaves `names` as it was.
  oru::result_t GetItems(const oru::wstring_t* folder,
                         oru::vector_t<oru::wstring_t>* names) noexcept override {
    listedFolders.push_back(Narrow(*folder));
    if (oru::Failed(listAnswer)) return listAnswer;
    for (const std::string& name : names_) names->push_back(Wide(name));
    return 0;
  }

  oru::result_t listAnswer = 0;
  // The key is the full path as opened, folder and slash included, not the bare item name.
  std::map<std::string, oru::result_t> failOpen;  // path -> answer
  std::vector<std::string> opened;
  std::vector<std::string> listedFolders;
  // Starts at a value that differs from the expected mode, so an open that never happened is not
  // taken for mode 0.
  std::uint32_t lastMode = 99;

 private:
  std::vector<std::string> names_;
  std::map<std::string, std::string> contents_;
};

class FakeUnpacker final : public JournaledObject<oru::IUnpacker> {
 public:
  oru::result_t Unpack(oru::IObject* item, oru::IReadableStream** stream) noexcept override {
    ++calls;
    // Valid only for items that come from FakeStorage, since the object is cast without a check.
    auto* opened = static_cast<FakeItem*>(item);
    unpacked.push_back(opened->path);
    // Calls count from 1, so the default failAtCall of 0 never fails. The failing call is still
    // counted and its path is in `unpacked`, but no stream is made.
    if (calls == failAtCall) return failAnswer;
    StreamPlan plan;
    // A path without a plan gets the default one, a stream that reads its content without trouble.
    auto found = plans.find(opened->path);
    if (found != plans.end()) plan = found->second;
    auto* made = new FakeStream(opened->content, plan, opened->path);
    streams.push_back(made);
    *stream = made;
    return 0;
  }
  int calls = 0;
  int failAtCall = 0;
  oru::result_t failAnswer = 0x80000059;
  std::map<std::string, StreamPlan> plans;  // path -> plan
  std::vector<std::string> unpacked;
  // Each pointer is valid only while the receiver keeps the stream; after its last Release the
  // entry dangles and must not be used.
  std::vector<FakeStream*> streams;  // not owned
};

}  // namespace rzk::test::adapters

#endif  // RZK_TESTS_SERVICE_ADAPTERS_FAKE_HOST_SERVICES_H_
