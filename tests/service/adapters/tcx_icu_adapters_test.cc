// The text-service adapters over fake host services.

#include "service/tcx_icu_adapters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/service/adapters/fake_host_services.h"
#include "tests/support/alloc/failing_new.h"
#include "tests/support/host/recording_tracer.h"

namespace tn::engines {
namespace {

using rzk::test::RecordingTracer;
using rzk::test::adapters::FakeCaseMap;
using rzk::test::adapters::FakeCharsetDetector;
using rzk::test::adapters::FakeConverterFactory;
using rzk::test::adapters::LiveHandedOut;

// Copies by size and not up to a NUL, so a wrong size or an embedded NUL shows in the comparison.
std::string Text(const tarnex::tcx::IString* s) { return std::string(s->data(), s->size()); }

// An engine string that counts its deletion.
class CountedString final : public tarnex::tcx::IString {
 public:
  // The counter is borrowed and must outlive the string, because the destructor writes to it.
  explicit CountedString(int* deleted) : deleted_(deleted) {}
  ~CountedString() override { ++*deleted_; }
  const char* data() const override { return ""; }
  std::size_t size() const override { return 0; }

 private:
  int* deleted_;
};

TEST(TcxIcuAdaptersTest, CaseMapLowersAndHandsOutAString) {
  RecordingTracer tracer;
  FakeCaseMap caseMap;
  {
    TcxIcuCaseMapAdapter adapter(&tracer, &caseMap);
    EXPECT_EQ(caseMap.RefCount(), 2u);
    EXPECT_EQ(tracer.RefCount(), 2u);
    int deleted = 0;
    // The out pointer starts with an owned string. A successful call replaces it and deletes the
    // old one, so a caller must pass either null or an object that may be deleted.
    tarnex::tcx::IString* out = new CountedString(&deleted);
    const std::string input = "MiXeD Case Text That Is Longer Than Fifteen";
    // Only the first 5 characters are passed although the buffer goes on, which shows that the
    // adapter respects the size and does not look for a terminator.
    ASSERT_EQ(adapter.utf8ToLower(input.data(), 5, &out), TCX_OK);
    EXPECT_EQ(deleted, 1);  // the old string went after the new one was stored
    EXPECT_EQ(caseMap.lastInput, "MiXeD");
    EXPECT_EQ(Text(out), "mixed");
    // The terminator lies just past the end and is not counted in size(), so data() can also be
    // read as a C string.
    EXPECT_EQ(out->data()[out->size()], '\0');
    delete out;

    out = nullptr;
    ASSERT_EQ(adapter.utf8ToLower(input.data(), input.size(), &out), TCX_OK);
    EXPECT_EQ(Text(out), "mixed case text that is longer than fifteen");
    delete out;

    out = nullptr;
    // Empty input still yields a string object with a readable data pointer, so callers need no
    // null check after TCX_OK.
    ASSERT_EQ(adapter.utf8ToLower(input.data(), 0, &out), TCX_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out->data(), nullptr);
    EXPECT_EQ(out->size(), 0u);
    delete out;
  }
  EXPECT_EQ(caseMap.RefCount(), 1u);
  EXPECT_EQ(tracer.RefCount(), 1u);
  EXPECT_TRUE(tracer.Lines().empty());
}

TEST(TcxIcuAdaptersTest, CaseMapFailureIsTracedAndAnswersThree) {
  RecordingTracer tracer;
  FakeCaseMap caseMap;
  caseMap.answer = 0x80000059;
  TcxIcuCaseMapAdapter adapter(&tracer, &caseMap);
  tarnex::tcx::IString* out = nullptr;
  EXPECT_EQ(adapter.utf8ToLower("ABC", 3, &out), TCX_FAILED);
  // On failure nothing is stored, so there is no string to delete.
  EXPECT_EQ(out, nullptr);
  const auto lines = tracer.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 300u);
  // The expected text includes the position and the exact expression of the call in the adapter
  // source. Editing that source can break this line without any change in behaviour.
  EXPECT_EQ(lines[0].text,
            "tcx_icu_adapters:19(m_caseMap->Utf8ToLower({input, inputSize}, outputStr)),"
            "(ORU_SUCCEEDED(_result)) failed: result = 0x80000059 (Media error)");
}

TEST(TcxIcuAdaptersTest, DetectorMapsItsAnswers) {
  // Host code 1 counts as success just like 0. Among the failures listed, 0x8000004a alone has its
  // own engine code, TCX_NO_MATCH, and the others become TCX_FAILED. Even the no-match answer is
  // traced.
  const struct {
    oru::result_t host;
    TCX_ERROR engine;
    bool traced;
  } cases[] = {
      {0, TCX_OK, false},
      {1, TCX_OK, false},
      {0x8000004a, TCX_NO_MATCH, true},
      {0x80000046, TCX_FAILED, true},
      {0x80000041, TCX_FAILED, true},
  };
  for (const auto& c : cases) {
    RecordingTracer tracer;
    FakeCharsetDetector detector;
    detector.answer = c.host;
    TcxIcuCharsetDetectorAdapter adapter(&tracer, &detector);
    // A new match for each case keeps the charset of an earlier success from hiding what a failure
    // leaves behind.
    tarnex::tcx::icu::CharsetMatch match;
    EXPECT_EQ(adapter.detect("abcdef", 4, true, &match), c.engine) << std::hex << c.host;
    EXPECT_EQ(detector.lastInput, "abcd");
    EXPECT_TRUE(detector.lastFilter);
    EXPECT_EQ(tracer.Lines().size(), c.traced ? 1u : 0u) << std::hex << c.host;
    if (c.engine == TCX_OK) {
      EXPECT_EQ(match.confidence, 80);
      EXPECT_EQ(match.charset, "windows-1251");
      EXPECT_EQ(match.language, "ru");
    } else {
      EXPECT_EQ(tracer.Lines()[0].level, 300u);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // It leaves out the code and its description, which differ between the cases.
      EXPECT_EQ(tracer.Lines()[0].text.rfind("tcx_icu_adapters:40(m_charsetDetector->Detect("
                                             "{input, inputSize}, inputFilter, rzkIcuMatch)),"
                                             "(ORU_SUCCEEDED(_result)) failed: result = 0x",
                                             0),
                0u);
      EXPECT_TRUE(match.charset.empty());
    }
  }
}

TEST(TcxIcuAdaptersTest, FactoryMakesConvertersThatHoldTheOnlyReference) {
  RecordingTracer tracer;
  FakeConverterFactory factory;
  // The count of live handed-out objects is compared with this starting value and not with zero,
  // so the test does not depend on what was alive before it.
  const int liveBefore = LiveHandedOut().load();
  {
    TcxIcuCharsetConverterFactoryAdapter adapter(&tracer, &factory);
    tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
    ASSERT_EQ(adapter.createCharsetConverter("koi8-r", "utf-8", &converter), TCX_OK);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(factory.lastInput, "koi8-r");
    EXPECT_EQ(factory.lastOutput, "utf-8");
    ASSERT_NE(factory.lastMade, nullptr);
    // The converter adapter takes over the reference that the host factory hands out and adds none
    // of its own. One extra reference here would keep the host converter alive after its adapter
    // is deleted.
    EXPECT_EQ(factory.lastMade->RefCount(), 1u);
    // One reference belongs to the test itself and one to each of the two adapters.
    EXPECT_EQ(tracer.RefCount(), 3u);  // factory adapter and converter adapter

    tarnex::tcx::IString* out = nullptr;
    ASSERT_EQ(converter->convert("abc", 3, &out, true), TCX_OK);
    EXPECT_EQ(Text(out), "ABC");
    EXPECT_TRUE(factory.lastMade->lastFlush);
    delete out;
    out = nullptr;
    // The host converter can still be reached through lastMade because the converter adapter keeps
    // it alive. Changing its answer now makes the next conversion fail on the same object.
    factory.lastMade->answer = 0x80000046;
    EXPECT_EQ(converter->convert("abc", 3, &out, false), TCX_FAILED);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(tracer.Lines().size(), 1u);
    EXPECT_EQ(tracer.Lines()[0].text,
              "tcx_icu_adapters:63(m_charsetConverter->Convert({input, inputSize}, outputStr, "
              "flush)),(ORU_SUCCEEDED(_result)) failed: result = 0x80000046 (Invalid argument)");

    // A second converter replaces the first in the out pointer.
    ASSERT_EQ(adapter.createCharsetConverter("a", "b", &converter), TCX_OK);
    // The count is one above the start and not two, because storing the second converter deleted
    // the first adapter, and that released its host converter.
    EXPECT_EQ(LiveHandedOut().load(), liveBefore + 1);
    delete converter;
    EXPECT_EQ(LiveHandedOut().load(), liveBefore);
  }
  EXPECT_EQ(factory.RefCount(), 1u);
  EXPECT_EQ(tracer.RefCount(), 1u);
}

TEST(TcxIcuAdaptersTest, FactoryMapsItsFailures) {
  // The mapping differs from the detector's: 0x80000046 becomes TCX_INVALID_ARG here, while
  // 0x8000004a has no special meaning and ends as TCX_FAILED.
  const struct {
    oru::result_t host;
    TCX_ERROR engine;
  } cases[] = {{0x80000046, TCX_INVALID_ARG}, {0x8000004a, TCX_FAILED}, {0x80000041, TCX_FAILED}};
  for (const auto& c : cases) {
    RecordingTracer tracer;
    FakeConverterFactory factory;
    factory.answer = c.host;
    TcxIcuCharsetConverterFactoryAdapter adapter(&tracer, &factory);
    tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
    EXPECT_EQ(adapter.createCharsetConverter("x", nullptr, &converter), c.engine);
    EXPECT_EQ(converter, nullptr);
    // A null output charset reaches the host factory as an empty string.
    EXPECT_EQ(factory.lastOutput, "");
    ASSERT_EQ(tracer.Lines().size(), 1u);
    EXPECT_EQ(tracer.Lines()[0].text.rfind(
                  "tcx_icu_adapters:84(m_charsetConverterFactory->CreateCharsetConverter("
                  "inputCharset, outputCharset, rzkIcuCharsetConverter.Ref())),"
                  "(ORU_SUCCEEDED(_result)) failed: result = 0x",
                  0),
              0u);
  }
}

TEST(TcxIcuAdaptersTest, WithoutTracerFailuresAreSilent) {
  FakeCaseMap caseMap;
  caseMap.answer = 0x80000040;
  TcxIcuCaseMapAdapter adapter(nullptr, &caseMap);
  tarnex::tcx::IString* out = nullptr;
  EXPECT_EQ(adapter.utf8ToLower("A", 1, &out), TCX_FAILED);
}

TEST(TcxIcuAdaptersTest, BadAllocationIsTracedAndAnswersFour) {
  // The failures are injected through operator new, so the test can run only where that injection
  // is available.
  if (!rzk::test::NewFailuresAvailable()) GTEST_SKIP() << "operator new is the sanitizer's";
  RecordingTracer tracer;
  FakeCaseMap caseMap;
  FakeCharsetDetector detector;
  // The name has to be long enough to need heap memory. A short one could be copied into the
  // string object itself and would never reach the failing allocation.
  detector.charset = "a charset name longer than any inline buffer";
  FakeConverterFactory factory;
  const int liveBefore = LiveHandedOut().load();
  {
    TcxIcuCaseMapAdapter caseMapAdapter(&tracer, &caseMap);
    TcxIcuCharsetDetectorAdapter detectorAdapter(&tracer, &detector);
    TcxIcuCharsetConverterFactoryAdapter factoryAdapter(&tracer, &factory);

    tarnex::tcx::IString* out = nullptr;
    rzk::test::FailNthNew(1);  // the new engine string
    EXPECT_EQ(caseMapAdapter.utf8ToLower("ABC", 3, &out), TCX_NO_MEMORY);
    EXPECT_EQ(out, nullptr);

    tarnex::tcx::icu::CharsetMatch match;
    rzk::test::FailNthNew(1);  // the charset name's copy
    EXPECT_EQ(detectorAdapter.detect("abc", 3, false, &match), TCX_NO_MEMORY);

    tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
    // The first allocation makes the host converter and the second its adapter. Failing the second
    // checks the moment when the host object exists but has no engine-side owner yet.
    rzk::test::FailNthNew(2);  // the host converter is made, its adapter is not
    EXPECT_EQ(factoryAdapter.createCharsetConverter("a", "b", &converter), TCX_NO_MEMORY);
    EXPECT_EQ(converter, nullptr);
    EXPECT_EQ(LiveHandedOut().load(), liveBefore);  // the host converter was released

    // This creation must succeed, so that the next injected failure falls inside convert().
    ASSERT_EQ(factoryAdapter.createCharsetConverter("a", "b", &converter), TCX_OK);
    rzk::test::FailNthNew(1);
    EXPECT_EQ(converter->convert("abc", 3, &out, true), TCX_NO_MEMORY);
    EXPECT_EQ(out, nullptr);
    delete converter;
  }
  rzk::test::FailNthNew(0);
  const auto lines = tracer.Lines();
  // There is one line for each of the four failed calls, and the successful creation adds none.
  // These texts name the operation only, with no position or result code.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Utf8ToLower bad allocation");
  EXPECT_EQ(lines[1].text, "Detect bad allocation");
  EXPECT_EQ(lines[2].text, "CreateCharsetConverter bad allocation");
  EXPECT_EQ(lines[3].text, "Convert bad allocation");
  for (const auto& line : lines) EXPECT_EQ(line.level, 300u);
  EXPECT_EQ(LiveHandedOut().load(), liveBefore);
  EXPECT_EQ(tracer.RefCount(), 1u);
  EXPECT_EQ(factory.RefCount(), 1u);
}

}  // namespace
}  // namespace tn::engines
