// The host's ICU-backed text services: results, appended outputs, planned
// failures and the converters' references.

#include <string>

#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/text_services.h"

namespace {

using rzk::host::ObjectLedger;
using rzk::host::Ref;
using rzk::host::TextServices;
using rzk::icu::TextRange;

// What Detect answers for an empty range, as opposed to the invalid argument it answers for a null
// output.
constexpr oru::result_t kNotMatched = 0x8000004a;

// The length comes from the string and not from a terminator, so NUL bytes inside the text count.
TextRange Range(const std::string& text) { return TextRange{text.data(), text.size()}; }

TEST(TextServicesTest, CaseMapAppendsLowerCase) {
  ObjectLedger ledger;
  TextServices services(&ledger);
  struct Case {
    std::string input;
    std::string output;
  };
  // The Cyrillic row needs real case mapping: D0 A0 becomes D1 80, so even the lead byte changes.
  // The last row gives its length as 3 because a plain literal would end at the NUL.
  const Case cases[] = {
      {"HeLLo", "hello"},
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // Cyrillic
      {"", ""},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // The output starts non-empty to tell appending from overwriting: "HeLLo" has to give
    // "x:hello".
    oru::string_t output("x:");
    const TextRange range = Range(c.input);
    ASSERT_EQ(services.caseMap().Utf8ToLower(&range, &output), 0u);
    EXPECT_EQ(std::string(output.view()), "x:" + c.output);
  }
  // A null pointer with a non-zero length is refused, and so is a null range.
  const TextRange bad{nullptr, 2};
  oru::string_t output;
  EXPECT_EQ(services.caseMap().Utf8ToLower(&bad, &output), oru::kErrorInvalidArgument);
  EXPECT_EQ(services.caseMap().Utf8ToLower(nullptr, &output), oru::kErrorInvalidArgument);
  // The plan counts from here: the next call fails once, and the one after it works again.
  services.caseMap().plan().FailNth(1, oru::kErrorOutOfMemory);
  const TextRange range = Range("A");
  EXPECT_EQ(services.caseMap().Utf8ToLower(&range, &output), oru::kErrorOutOfMemory);
  EXPECT_EQ(services.caseMap().Utf8ToLower(&range, &output), 0u);
}

TEST(TextServicesTest, DetectorNamesTheCharset) {
  TextServices services(nullptr);
  // The literal is split after some escapes because a hex escape takes every hex digit that
  // follows: "\xFC" and "berraschend" in one piece would read the b and e as part of the number.
  const std::string text =
      "Dies ist ein l\xE4ngerer deutscher Text mit \xFC"
      "berraschend vielen Umlauten: \xC4rger, \xD6l, \xFC"
      "bel, sch\xF6n, gr\xF6\xDF"
      "er, M\xE4"
      "dchen, Stra\xDF"
      "e.";
  rzk::icu::CharsetMatch match;
  const TextRange range = Range(text);
  ASSERT_EQ(services.detector().Detect(&range, false, &match), 0u);
  // Detection is a statistical guess, so the test asks for some charset with a positive confidence
  // and pins no name.
  EXPECT_GT(match.confidence, 0);
  EXPECT_FALSE(match.charset.empty());
  const TextRange empty = Range("");
  EXPECT_EQ(services.detector().Detect(&empty, false, &match), kNotMatched);
  EXPECT_EQ(services.detector().Detect(&range, false, nullptr), oru::kErrorInvalidArgument);
}

TEST(TextServicesTest, ConvertersAreCountedObjects) {
  ObjectLedger ledger;
  TextServices services(&ledger);
  const oru::string_t from("windows-1251");
  const oru::string_t to("UTF-8");
  Ref<rzk::icu::ICharsetConverter> converter;
  // The factory hands over one reference, which `converter` keeps. The ledger counts the object as
  // live until the reset below.
  ASSERT_EQ(services.factory().CreateCharsetConverter(&from, &to, converter.Out()), 0u);
  EXPECT_EQ(ledger.Live(), 1u);
  oru::string_t output;
  // Three windows-1251 bytes become six in UTF-8: CF to D0 9F, F0 to D1 80, E8 to D0 B8.
  const std::string input = "\xCF\xF0\xE8";  // Cyrillic "Pri"
  const TextRange range = Range(input);
  ASSERT_EQ(converter->Convert(&range, &output, true), 0u);
  EXPECT_EQ(std::string(output.view()), "\xD0\x9F\xD1\x80\xD0\xB8");
  // The plan sits in the factory but also governs converters made before it was set.
  services.factory().convertPlan().FailAlways(oru::kErrorUnexpected);
  EXPECT_EQ(converter->Convert(&range, &output, true), oru::kErrorUnexpected);
  converter.reset();
  EXPECT_EQ(ledger.Live(), 0u);

  const oru::string_t unknown("no-such-charset");
  const oru::string_t empty;
  // Starts null and has to stay null through all three refused calls.
  rzk::icu::ICharsetConverter* none = nullptr;
  EXPECT_EQ(services.factory().CreateCharsetConverter(&unknown, &to, &none),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(services.factory().CreateCharsetConverter(&empty, &to, &none),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(services.factory().CreateCharsetConverter(nullptr, &to, &none),
            oru::kErrorInvalidArgument);
  EXPECT_EQ(none, nullptr);
  // Created is a running total while Live goes down again: still 1 here, so the refused calls made
  // no object, not even a short-lived one.
  EXPECT_EQ(ledger.Created(), 1u);
  // With the converter gone, each service is back to a single reference; a higher count would mean
  // that a converter or a refused call kept one.
  for (const auto& [name, count] : services.RefCounts()) EXPECT_EQ(count, 1u) << name;
}

TEST(TextServicesTest, RegisteredWithTheLocator) {
  TextServices services(nullptr);
  rzk::host::HostServiceLocator locator;
  services.ProvideTo(locator);
  // Each successful lookup gives the caller a reference, hence the Release, and is counted under
  // its own id.
  for (oru::iid_t iid : {0x4cd331b7u, 0x107eb90u, 0x1b2b7d0fu}) {
    oru::IObject* service = nullptr;
    ASSERT_EQ(locator.GetInterface(iid, 0, &service), 0u);
    ASSERT_NE(service, nullptr);
    service->Release();
    EXPECT_EQ(locator.LookupsOf(iid), 1u);
  }
  // Starts as a non-null dummy, never dereferenced, so the null check below proves that a failed
  // lookup clears the output.
  oru::IObject* missing = reinterpret_cast<oru::IObject*>(0x1);
  EXPECT_EQ(locator.GetInterface(0x12345678, 0, &missing), oru::kErrorNotFound);
  EXPECT_EQ(missing, nullptr);
}

}  // namespace
