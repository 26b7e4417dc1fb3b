// CharsetTransformer over the ICU converter factory of the test support.

#include "engine/transform/charset_transformer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/icu/tcx_icu_facades.h"

namespace http_test {
namespace {

using tarnex::tcx::CharsetTransformer;
using tarnex::tcx::IString;
using tarnex::tcx::Wmc;

// Converts text through a CharsetTransformer backed by the ICU factory and checks when a converter
// is created, kept and dropped. The rig holds both objects: Configure sets the source and target
// charset, then Convert feeds a chunk through transform, or through finish for the last one, and
// copies the result out. The converter appears with the first real conversion and lives until
// clear or reset, so the order of settings and chunks decides which charset is used. The factory
// counts requests and live converters and can inject failures.
struct TransformerRig {
  TransformerRig() : transformer(&factory) {}

  TCX_ERROR Set(std::uint32_t id, const std::string& text) {
    Wmc record;
    record.id = id;
    record.text = text;
    return transformer.setProperty(&record);
  }
  void Configure(const std::string& source, const std::string& target = "utf-8") {
    // ASSERT_EQ returns from this helper only; the calling test continues even if a charset was
    // refused.
    ASSERT_EQ(Set(tarnex::tcx::WMC_SOURCE_CHARSET, source), TCX_OK);
    ASSERT_EQ(Set(tarnex::tcx::WMC_TARGET_CHARSET, target), TCX_OK);
  }
  // Runs transform (or finish) and takes the text.
  TCX_ERROR Convert(const std::string& input, std::string* out, bool last = false) {
    IString* text = nullptr;
    const TCX_ERROR result = last ? transformer.finish(input.data(), input.size(), &text)
                                  : transformer.transform(input.data(), input.size(), &text);
    // The returned string belongs to the caller, so it is taken over here and deleted once its
    // bytes are copied.
    std::unique_ptr<IString> owned(text);
    // "(none)" keeps a null result apart from an empty string.
    out->assign(text != nullptr ? std::string(text->data(), text->size()) : "(none)");
    return result;
  }

  // Declared before the transformer, which keeps a pointer to it: members are built in this order
  // and destroyed in reverse.
  rzk::test::icu::TcxConverterFactory factory;
  CharsetTransformer transformer;
};

TEST(CharsetTransformer, ConvertsToUtf8) {
  TransformerRig rig;
  rig.Configure("windows-1251");
  std::string out;
  EXPECT_EQ(rig.Convert("\xCF\xF0\xE8\xE2\xE5\xF2", &out), TCX_OK);
  // Six one-byte Cyrillic letters become six two-byte UTF-8 sequences.
  EXPECT_EQ(out, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_STREQ(rig.transformer.getName(), "charset transformer");
}

// A character split between two chunks arrives whole: transform keeps the
// incomplete sequence in the converter, finish flushes.
TEST(CharsetTransformer, SplitCharacterAcrossChunks) {
  struct Case {
    const char* source;
    std::string text;  // in the source charset
  } cases[] = {
      {"utf-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"utf-16le", std::string("\x1F\x04\x40\x04\x38\x04 \x00\xAC\x20", 10)},
      {"shift_jis", "\x93\xfa\x96\x7b\x8c\xea"},  // 日本語
  };
  for (const Case& c : cases) {
    // The unsplit conversion is the reference for all the cuts.
    std::string whole;
    {
      TransformerRig rig;
      rig.Configure(c.source);
      ASSERT_EQ(rig.Convert(c.text, &whole, true), TCX_OK);
    }
    // Cuts after each byte but the last, so some fall inside characters: the four-byte one at the
    // end of the UTF-8 text is split after one, two and three bytes.
    for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
      // A new rig for each cut, so no half character is carried over from the one before.
      TransformerRig rig;
      rig.Configure(c.source);
      std::string first, second;
      ASSERT_EQ(rig.Convert(c.text.substr(0, cut), &first), TCX_OK);
      ASSERT_EQ(rig.Convert(c.text.substr(cut), &second, true), TCX_OK);
      EXPECT_EQ(first + second, whole) << c.source << " cut at " << cut;
      // Split and whole output could agree and still both be damaged, so the replacement character
      // U+FFFD must not occur either.
      EXPECT_EQ(whole.find("\xEF\xBF\xBD"), std::string::npos);
    }
  }
}

TEST(CharsetTransformer, OneConverterPerResponse) {
  TransformerRig rig;
  rig.Configure("utf-8");
  std::string out;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rig.Convert("abc", &out), TCX_OK);
  // Five chunks share one converter; a new one for each chunk would lose a character split between
  // them.
  EXPECT_EQ(rig.factory.Requests().size(), 1u);
  EXPECT_EQ(rig.factory.LiveConverters(), 1);
  // Another source charset keeps the converter until clear.
  ASSERT_EQ(rig.Set(tarnex::tcx::WMC_SOURCE_CHARSET, "windows-1251"), TCX_OK);
  // These two bytes are one letter in UTF-8 but would be two characters in windows-1251, so the
  // output tells which converter was used.
  ASSERT_EQ(rig.Convert("\xD0\x9F", &out), TCX_OK);
  EXPECT_EQ(out, "\xD0\x9F");  // still read as UTF-8
  EXPECT_EQ(rig.transformer.clear(), TCX_OK);
  EXPECT_EQ(rig.factory.LiveConverters(), 0);
  // The charsets are set again after clear, and this time a second converter is requested.
  rig.Configure("windows-1251");
  ASSERT_EQ(rig.Convert("\xCF", &out), TCX_OK);
  EXPECT_EQ(out, "\xD0\x9F");
  EXPECT_EQ(rig.factory.Requests().size(), 2u);
  EXPECT_EQ(rig.transformer.reset(), TCX_OK);
  EXPECT_EQ(rig.factory.LiveConverters(), 0);
  EXPECT_EQ(rig.Convert("x", &out), TCX_FALSE);  // unconfigured again
}

TEST(CharsetTransformer, EmptyAndNullInput) {
  TransformerRig rig;
  // An address that is never dereferenced, used only to show that an empty chunk leaves the out
  // pointer unwritten.
  IString* untouched = reinterpret_cast<IString*>(0x1);
  EXPECT_EQ(rig.transformer.transform(nullptr, 0, &untouched), TCX_OK);
  EXPECT_EQ(untouched, reinterpret_cast<IString*>(0x1));
  IString* out = nullptr;
  EXPECT_EQ(rig.transformer.transform(nullptr, 3, &out), TCX_INVALID_ARG);
  // Neither call got as far as creating a converter.
  EXPECT_EQ(rig.factory.Requests().size(), 0u);
}

TEST(CharsetTransformer, MissingCharsetsAnswerFalse) {
  TransformerRig rig;
  std::string out;
  EXPECT_EQ(rig.Convert("abc", &out), TCX_FALSE);
  ASSERT_EQ(rig.Set(tarnex::tcx::WMC_SOURCE_CHARSET, "utf-8"), TCX_OK);
  // The source alone is not enough; without a target there is still no conversion.
  EXPECT_EQ(rig.Convert("abc", &out), TCX_FALSE);
  EXPECT_EQ(out, "(none)");
  EXPECT_EQ(rig.factory.Requests().size(), 0u);
}

TEST(CharsetTransformer, RefusedCharsetIsAskedForAgain) {
  TransformerRig rig;
  rig.Configure("x-no-such-charset");
  std::string out;
  EXPECT_EQ(rig.Convert("abc", &out), TCX_FAILED);
  EXPECT_EQ(rig.Convert("abc", &out), TCX_FAILED);
  // A refusal is not remembered: both chunks asked the factory, so a later attempt can succeed.
  EXPECT_EQ(rig.factory.Requests().size(), 2u);
  // Only the next request fails, so the first conversion below reports the factory's own error and
  // the second one works.
  rig.factory.failures().FailNth(1, TCX_NO_MEMORY);
  rig.Configure("utf-8");
  EXPECT_EQ(rig.Convert("abc", &out), TCX_NO_MEMORY);
  EXPECT_EQ(rig.Convert("abc", &out), TCX_OK);
  EXPECT_EQ(out, "abc");
}

TEST(CharsetTransformer, FinishHidesAFailedConversion) {
  TransformerRig rig;
  rig.Configure("utf-8");
  rig.factory.conversionFailures().FailAlways(TCX_FAILED);
  std::string out;
  EXPECT_EQ(rig.Convert("abc", &out), TCX_FAILED);
  // The same failure that transform reports is answered with TCX_OK by finish; only the absent
  // text shows that the tail was lost.
  EXPECT_EQ(rig.Convert("abc", &out, true), TCX_OK);
  EXPECT_EQ(out, "(none)");
  rig.factory.conversionFailures().Heal();
  rig.transformer.clear();
  rig.Configure("x-no-such-charset");
  // Finish also hides a converter that could not be created.
  EXPECT_EQ(rig.Convert("abc", &out, true), TCX_OK);
}

TEST(CharsetTransformer, Properties) {
  TransformerRig rig;
  for (std::uint32_t id = 0; id <= 17; ++id) {
    Wmc record;
    record.id = id;
    record.text = "kept";
    record.number = 7;
    const bool settable = id == 7 || id == 8;
    EXPECT_EQ(rig.transformer.setProperty(&record), settable ? TCX_OK : TCX_INVALID_ARG) << id;
    // Reading succeeds for all these ids but fills in nothing: the text and number put in before
    // come back unchanged.
    EXPECT_EQ(rig.transformer.getProperty(&record), TCX_OK);
    EXPECT_EQ(record.text, "kept");
    EXPECT_EQ(record.number, 7u);
  }
  EXPECT_EQ(rig.transformer.setProperty(nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(rig.transformer.getProperty(nullptr), TCX_OK);
}

}  // namespace
}  // namespace http_test
