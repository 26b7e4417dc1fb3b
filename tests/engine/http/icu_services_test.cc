// The ICU-backed text services of the test support: the core API and the
// engine facades over it, failure injection included.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/icu/case_mapping.h"
#include "tests/support/icu/charset_conversion.h"
#include "tests/support/icu/charset_detection.h"
#include "tests/support/icu/tcx_icu_facades.h"

namespace rzk::test::icu {
namespace {

// "Привет, мир" and a longer Russian text.
const std::string kHelloUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";
// The same greeting in 11 bytes against 20 in UTF-8, since each of the nine Cyrillic letters takes
// one byte here and two there. The pair serves as input and expected output in both directions.
const std::string kHello1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0";

std::string RussianText1251() {
  // Written as byte escapes so that the encoding of the source file has no influence. Twenty
  // copies of the 91 bytes give ICU's statistics 1820 bytes to work on.
  const std::string sentence =
      "\xc2 \xfd\xf2\xee\xec \xf2\xe5\xea\xf1\xf2\xe5 \xec\xfb \xf0\xe0\xf1\xf1\xea\xe0\xe7\xfb"
      "\xe2\xe0\xe5\xec \xee \xef\xee\xe3\xee\xe4\xe5, \xee \xed\xee\xe2\xee\xf1\xf2\xff\xf5 "
      "\xe8 \xee \xf2\xee\xec, \xf7\xf2\xee \xef\xf0\xee\xe8\xf1\xf5\xee\xe4\xe8\xf2 \xe2 "
      "\xec\xe8\xf0\xe5 \xf1\xe5\xe3\xee\xe4\xed\xff. ";
  std::string text;
  for (int i = 0; i < 20; ++i) text += sentence;
  return text;
}

TEST(IcuCaseMapping, LowersUtf8) {
  // The lengths in bytes are the same before and after in these cases, but the mapping has to work
  // on characters: lowering single bytes would leave the Cyrillic, German and Greek letters
  // unchanged.
  struct Case {
    std::string input;
    std::string lowered;
  } cases[] = {
      {"", ""},
      {"ABC xyz 123", "abc xyz 123"},
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"\xC3\x84pfel", "\xC3\xA4pfel"},  // Äpfel
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ, no final-sigma context
  };
  for (const Case& c : cases) {
    // The old content shows that the output is replaced, not appended to. This matters most for
    // the empty input, which has to leave an empty string.
    std::string out = "junk";
    EXPECT_EQ(LowerUtf8(c.input, &out), Status::kOk) << c.input;
    EXPECT_EQ(out, c.lowered) << c.input;
  }
}

TEST(IcuCharsetDetection, FindsWindows1251) {
  DetectedCharset found;
  ASSERT_EQ(DetectCharset(RussianText1251(), true, &found), Status::kOk);
  EXPECT_EQ(found.name, "windows-1251");
  EXPECT_EQ(found.language, "ru");
  // 60 is also the detection threshold that DetectorRig sets by default, so this text is strong
  // enough for the detector tests that rely on ICU.
  EXPECT_GE(found.confidence, 60);
}

TEST(IcuCharsetDetection, MarkupIsFilteredOnRequest) {
  // The tags are plain ASCII around the same Russian text. With the flag set to true they must not
  // change the charset found.
  const std::string page = "<html><body><p>" + RussianText1251() + "</p></body></html>";
  DetectedCharset found;
  ASSERT_EQ(DetectCharset(page, true, &found), Status::kOk);
  EXPECT_EQ(found.name, "windows-1251");
}

// An empty text is a plain "nothing found", kept apart from a failure. The facade passes it on as
// TCX_NO_MATCH.
TEST(IcuCharsetDetection, EmptyTextMatchesNothing) {
  DetectedCharset found;
  EXPECT_EQ(DetectCharset("", true, &found), Status::kNotMatched);
}

TEST(IcuCharsetConversion, ConvertsBetweenCharsets) {
  // The UTF-16LE input is built with an explicit length because the usual constructor would stop
  // at the first zero byte. The utf-8 to utf-8 row checks that equal names still give a working
  // conversion.
  struct Case {
    const char* from;
    const char* to;
    std::string input;
    std::string output;
  } cases[] = {
      {"windows-1251", "utf-8", kHello1251, kHelloUtf8},
      {"utf-8", "windows-1251", kHelloUtf8, kHello1251},
      {"utf-8", "utf-8", kHelloUtf8, kHelloUtf8},
      {"utf-16le", "utf-8", std::string("h\0i\0", 4), "hi"},
      {"koi8-r", "utf-8", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CharsetConversion> conversion;
    ASSERT_EQ(CharsetConversion::Create(c.from, c.to, &conversion), Status::kOk) << c.from;
    std::string out;
    // The flag true marks this input as the last one, so the whole text has to come out of a
    // single call.
    EXPECT_EQ(conversion->Convert(c.input, true, &out), Status::kOk);
    EXPECT_EQ(out, c.output) << c.from << " -> " << c.to;
  }
}

// An unknown name fails on either side, while an empty one is refused as a bad argument. One
// pointer is used for all three calls, so the final check shows that none of them left an object
// behind.
TEST(IcuCharsetConversion, RefusesUnknownAndEmptyNames) {
  std::unique_ptr<CharsetConversion> conversion;
  EXPECT_EQ(CharsetConversion::Create("x-no-such-charset", "utf-8", &conversion), Status::kFailed);
  EXPECT_EQ(CharsetConversion::Create("utf-8", "x-no-such-charset", &conversion), Status::kFailed);
  EXPECT_EQ(CharsetConversion::Create("", "utf-8", &conversion), Status::kInvalidArgument);
  EXPECT_EQ(conversion, nullptr);
}

TEST(IcuCharsetConversion, SplitSequenceWaitsUntilFlush) {
  // "мир" split inside its second character, in UTF-8 and in UTF-16LE.
  struct Case {
    const char* from;
    std::string first;
    std::string second;
  } cases[] = {
      {"utf-8", "\xD0\xBC\xD0", "\xB8\xD1\x80"},
      {"utf-16le", std::string("\x3C\x04\x38", 3), std::string("\x04\x40\x04", 3)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CharsetConversion> conversion;
    ASSERT_EQ(CharsetConversion::Create(c.from, "utf-8", &conversion), Status::kOk);
    std::string one, two;
    // With false the incomplete tail is kept inside the conversion and is no error, so the same
    // object must receive the next part. With true it would be replaced at once.
    ASSERT_EQ(conversion->Convert(c.first, false, &one), Status::kOk);
    ASSERT_EQ(conversion->Convert(c.second, true, &two), Status::kOk);
    EXPECT_EQ(one, "\xD0\xBC") << c.from;
    EXPECT_EQ(two, "\xD0\xB8\xD1\x80") << c.from;
  }
}

// One conversion is used for two streams. If the D0 of the first survived the flush, it would join
// the BC of the second into a valid letter.
TEST(IcuCharsetConversion, FlushEndsTheStream) {
  std::unique_ptr<CharsetConversion> conversion;
  ASSERT_EQ(CharsetConversion::Create("utf-8", "utf-8", &conversion), Status::kOk);
  std::string out;
  ASSERT_EQ(conversion->Convert("a\xD0", true, &out), Status::kOk);
  EXPECT_EQ(out, "a\xEF\xBF\xBD");  // the cut sequence becomes U+FFFD
  ASSERT_EQ(conversion->Convert("\xBC", true, &out), Status::kOk);
  EXPECT_EQ(out, "\xEF\xBF\xBD");  // a new stream: a lone trail byte
}

TEST(IcuCharsetConversion, LargeInputGrowsTheOutput) {
  std::unique_ptr<CharsetConversion> conversion;
  ASSERT_EQ(CharsetConversion::Create("windows-1251", "utf-8", &conversion), Status::kOk);
  // The output needs twice the space of the input, so a buffer sized by the input alone is too
  // small and the conversion has to continue after it fills up.
  const std::string input(100000, '\xE0');  // 'а', two bytes in UTF-8
  std::string out;
  ASSERT_EQ(conversion->Convert(input, true, &out), Status::kOk);
  // The exact size shows that no characters were lost or doubled where the output was extended.
  ASSERT_EQ(out.size(), 200000u);
  EXPECT_EQ(out.substr(0, 4), "\xD0\xB0\xD0\xB0");
}

// ---------------------------------------------------------------------------
// Facades

TEST(TcxIcuFacades, CaseMapHandsOutLoweredText) {
  TcxCaseMap caseMap;
  tarnex::tcx::IString* out = nullptr;
  ASSERT_EQ(caseMap.utf8ToLower("MiXeD", 5, &out), TCX_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out->data(), out->size()), "mixed");
  // The string belongs to the caller and has to be deleted. Resetting the pointer afterwards makes
  // the null check after the injected failure meaningful.
  delete out;
  out = nullptr;
  // The count starts when the failure is set, not with the first call on the object: one call was
  // already made, yet the next one fails and the one after it works again.
  caseMap.failures().FailNth(1, TCX_FAILED);
  EXPECT_EQ(caseMap.utf8ToLower("A", 1, &out), TCX_FAILED);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(caseMap.utf8ToLower("B", 1, &out), TCX_OK);
  EXPECT_EQ(std::string(out->data(), out->size()), "b");
  delete out;
  // A call that fails by injection is counted too: one success, one failure, one success.
  EXPECT_EQ(caseMap.failures().Calls(), 3u);
}

// Walks through the three sources of an answer: ICU itself, a scripted match, and an injected
// failure that goes before both.
TEST(TcxIcuFacades, DetectorAnswersIcuOrScript) {
  TcxCharsetDetector detector;
  const std::string text = RussianText1251();
  tarnex::tcx::icu::CharsetMatch match;
  ASSERT_EQ(detector.detect(text.data(), text.size(), true, &match), TCX_OK);
  EXPECT_EQ(match.charset, "windows-1251");
  EXPECT_EQ(detector.detect("", 0, true, &match), TCX_NO_MATCH);

  // The same Russian text is now reported as ISO-8859-1, which shows that the script replaces
  // ICU's finding and does not depend on the input.
  detector.AnswerWith({100, "ISO-8859-1", "en"});
  ASSERT_EQ(detector.detect(text.data(), text.size(), true, &match), TCX_OK);
  EXPECT_EQ(match.charset, "ISO-8859-1");
  EXPECT_EQ(match.confidence, 100);

  detector.failures().FailAlways(TCX_FAILED);
  EXPECT_EQ(detector.detect(text.data(), text.size(), true, &match), TCX_FAILED);
  // Two steps are needed to get back: Heal lifts the failure, but the scripted match would still
  // answer until AnswerFromIcu removes it.
  detector.failures().Heal();
  detector.AnswerFromIcu();
  ASSERT_EQ(detector.detect(text.data(), text.size(), true, &match), TCX_OK);
  EXPECT_EQ(match.charset, "windows-1251");
}

TEST(TcxIcuFacades, FactoryMakesStreamingConverters) {
  TcxConverterFactory factory;
  tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
  ASSERT_EQ(factory.createCharsetConverter("utf-8", "utf-8", &converter), TCX_OK);
  // The factory counts the converters that are still alive, and deleting one lowers the count, so
  // a test can detect a converter that was not released.
  EXPECT_EQ(factory.LiveConverters(), 1);
  tarnex::tcx::IString* one = nullptr;
  tarnex::tcx::IString* two = nullptr;
  // The last argument is the flush flag. The lone D0 at the end waits in the converter, and the B8
  // of the next call completes it.
  ASSERT_EQ(converter->convert("\xD0\xBC\xD0", 3, &one, false), TCX_OK);
  ASSERT_EQ(converter->convert("\xB8", 1, &two, true), TCX_OK);
  EXPECT_EQ(std::string(one->data(), one->size()) + std::string(two->data(), two->size()),
            "\xD0\xBC\xD0\xB8");
  delete one;
  delete two;
  delete converter;
  EXPECT_EQ(factory.LiveConverters(), 0);
}

TEST(TcxIcuFacades, FactoryRefusals) {
  TcxConverterFactory factory;
  tarnex::tcx::icu::ICharsetConverter* converter = nullptr;
  EXPECT_EQ(factory.createCharsetConverter("x-no-such-charset", "utf-8", &converter), TCX_FAILED);
  EXPECT_EQ(factory.createCharsetConverter("", "", &converter), TCX_INVALID_ARG);
  EXPECT_EQ(factory.createCharsetConverter(nullptr, "utf-8", &converter), TCX_INVALID_ARG);
  // The name is set in capitals and requested in lower case, so the comparison ignores case. ICU
  // knows this charset, as the conversion test shows, so the refusal comes from the factory's
  // list.
  factory.Refuse("KOI8-R");
  EXPECT_EQ(factory.createCharsetConverter("koi8-r", "koi8-r", &converter), TCX_FAILED);
  factory.failures().FailNth(1, TCX_NO_MEMORY);
  EXPECT_EQ(factory.createCharsetConverter("utf-8", "utf-8", &converter), TCX_NO_MEMORY);
  EXPECT_EQ(converter, nullptr);
  // Refused requests are recorded as well, including the one with a null name. Counting from 0,
  // the koi8-r request is number 3.
  EXPECT_EQ(factory.Requests().size(), 5u);
  EXPECT_EQ(factory.Requests()[3], std::make_pair(std::string("koi8-r"), std::string("koi8-r")));

  ASSERT_EQ(factory.createCharsetConverter("utf-8", "utf-8", &converter), TCX_OK);
  // Conversions have a failure script of their own, separate from that of creation. It is set
  // after the converter was made and still reaches it.
  factory.conversionFailures().FailNth(1, TCX_FAILED);
  tarnex::tcx::IString* out = nullptr;
  EXPECT_EQ(converter->convert("a", 1, &out, true), TCX_FAILED);
  EXPECT_EQ(out, nullptr);
  // The injected failure is used up by one call, and the converter remains usable after it.
  EXPECT_EQ(converter->convert("a", 1, &out, true), TCX_OK);
  delete out;
  delete converter;
}

}  // namespace
}  // namespace rzk::test::icu
