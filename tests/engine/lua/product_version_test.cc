// The product version: the record's text and numbers, parsing, and the
// module's globals.

#include <string>

#include <gtest/gtest.h>

#include "engine/script/product_version.h"
#include "tests/engine/lua/lua_test_state.h"

namespace {

// The version text as the module writes it.
constexpr char kModuleText[] =
    "$Company: The rzk_engine project $\n"
    "$FileVersion: 40.0.42.0 $\n"
    "$ProductVersion: 40.0.42.0-0123456789abcdef0123456789abcdef01234567 $\n"
    "$OriginalFilename: librzk_engine.so $";

}  // namespace

// The module's exported record, which the engine reads when the test program
// links no module.
extern "C" const tarnex::tcx::ModuleVersionRecord oruModuleVersion = {
    1, {40, 0, 42, 0}, {40, 0, 42, 0}, 0, kModuleText, kModuleText + sizeof(kModuleText) - 1};

namespace {

using tarnex::tcx::ModuleVersionRecord;
using tarnex::tcx::parseVersion;
using tarnex::tcx::readProductVersion;

// The record borrows the characters of text and copies nothing, so the string passed in must
// outlive the record. Fields not set here stay zero from the value initialisation.
ModuleVersionRecord Record(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d,
                           const std::string& text) {
  ModuleVersionRecord record{};
  record.recordVersion = 1;
  record.productVersion[0] = a;
  record.productVersion[1] = b;
  record.productVersion[2] = c;
  record.productVersion[3] = d;
  record.versionTextBegin = text.data();
  // The end points one past the last character and counts no terminator, the same convention as
  // the exported record with its sizeof minus 1.
  record.versionTextEnd = text.data() + text.size();
  return record;
}

TEST(ProductVersionTest, TextOfRecord) {
  struct Row {
    const char* name;
    std::uint16_t numbers[4];
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {"marker value", {40, 0, 42, 0}, kModuleText,
       "40.0.42.0-0123456789abcdef0123456789abcdef01234567"},
      {"no marker", {1, 2, 3, 4}, "$FileVersion: 9.9.9.9 $", "1.2.3.4"},
      {"value not closed", {1, 2, 3, 4}, "$ProductVersion: 7.7.7.7", "1.2.3.4"},
      {"numbers all 0", {0, 0, 0, 0}, "$ProductVersion: 7.7.7.7 $", "0.0.0.0"},
      {"empty value", {5, 0, 0, 1}, "$ProductVersion:  $", ""},
      {"space inside the value", {5, 0, 0, 1}, "$ProductVersion: 1 2 $", "1 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ModuleVersionRecord record =
        Record(row.numbers[0], row.numbers[1], row.numbers[2], row.numbers[3], row.text);
    EXPECT_EQ(readProductVersion(&record), row.expected);
  }
  EXPECT_EQ(readProductVersion(nullptr), "");
}

TEST(ProductVersionTest, ParseKeeps999ForMissingNumbers) {
  struct Row {
    const char* text;
    std::uint32_t major, minor, revision, build;
  };
  // Parsing stops at the first part that is not a number and leaves 999 in the rest, so "1.2"
  // gives 1, 2, 999, 999 and "x.1.2.3" gives four times 999.
  const Row rows[] = {
      {"40.0.42.0-abc", 40, 0, 42, 0},
      {"1.2.3.4", 1, 2, 3, 4},
      {"1.2", 1, 2, 999, 999},
      {"7", 7, 999, 999, 999},
      {"", 999, 999, 999, 999},
      {"x.1.2.3", 999, 999, 999, 999},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto version = parseVersion(row.text);
    EXPECT_EQ(version.text, row.text);
    EXPECT_EQ(version.major, row.major);
    EXPECT_EQ(version.minor, row.minor);
    EXPECT_EQ(version.revision, row.revision);
    EXPECT_EQ(version.build, row.build);
  }
}

TEST(ProductVersionTest, ScriptGlobalsComeFromTheModulesText) {
  rzk::test::TestLuaState state;
  EXPECT_EQ(state.Eval("_G['tcx_engine::VERSION_MAJOR']"), "40");
  EXPECT_EQ(state.Eval("_G['tcx_engine::VERSION_MINOR']"), "0");
  EXPECT_EQ(state.Eval("_G['tcx_engine::VERSION_REVISION']"), "42");
  EXPECT_EQ(state.Eval("_G['tcx_engine::VERSION_BUILD']"), "0");
  // Eval answers with text, so the subtype is asked for separately: a script must get 40 as a Lua
  // integer, not a float.
  EXPECT_EQ(state.Eval("math.type(_G['tcx_engine::VERSION_MAJOR'])"), "integer");
}

}  // namespace
