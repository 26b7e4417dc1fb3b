// The built module as a host uses it: loaded with dlopen, its exports found
// with dlsym.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/host/object.h"
#include "runtime/host/tracer.h"
#include "runtime/module/object_creation_context.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif

namespace {

using rzk::test::PlainHostObject;
using rzk::test::RecordingTracer;
using rzk::test::ServiceLocatorStub;
using ::testing::MatchesRegex;

using CreateObject = uint32_t (*)(uint32_t, oru::ObjectCreationContext*, oru::IObject**);
using CanUnloadModule = uint32_t (*)();

constexpr uint32_t kServiceClassId = 0x198837f3;

class ModuleEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW binds all the functions at load time, so an unresolved one fails here rather than
    // in the middle of a test. RTLD_LOCAL keeps the module's symbols from serving libraries loaded
    // later.
    module_ = dlopen(RZK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    create_ = reinterpret_cast<CreateObject>(dlsym(module_, "oruCreateObject"));
    canUnload_ = reinterpret_cast<CanUnloadModule>(dlsym(module_, "oruCanUnloadModule"));
    // This symbol is data, not a function: its address is the start of the version record that
    // Read takes apart by byte offset.
    version_ = static_cast<const unsigned char*>(dlsym(module_, "oruModuleVersion"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(canUnload_, nullptr);
    ASSERT_NE(version_, nullptr);
  }

  void TearDown() override {
    // TearDown also runs when the load failed in SetUp, and then there is no handle to close.
    if (module_ != nullptr) {
      EXPECT_EQ(dlclose(module_), 0);
    }
  }

  template <class T>
  T Read(size_t offset) const {
    T value;
    // Copying avoids reading the record through a pointer of another type and makes no demand on
    // the alignment of the offset.
    std::memcpy(&value, version_ + offset, sizeof(value));
    return value;
  }

  std::string VersionText() const {
    // The two pointers bound a half-open range: the end is the position of the terminator, so it
    // is not part of the text.
    const char* begin = Read<const char*>(24);
    const char* end = Read<const char*>(32);
    return std::string(begin, end);
  }

  void* module_ = nullptr;
  CreateObject create_ = nullptr;
  CanUnloadModule canUnload_ = nullptr;
  const unsigned char* version_ = nullptr;
};

TEST_F(ModuleEntryTest, VersionRecord) {
  EXPECT_EQ(Read<uint32_t>(0), 1u);
  for (size_t base : {4u, 12u}) {
    EXPECT_EQ(Read<uint16_t>(base + 0), 40);
    EXPECT_EQ(Read<uint16_t>(base + 2), 0);
    EXPECT_EQ(Read<uint16_t>(base + 4), 42);
    EXPECT_EQ(Read<uint16_t>(base + 6), 0);
  }
  // The four bytes between the second version, which ends at 20, and the pointer at 24 are zero.
  EXPECT_EQ(Read<uint32_t>(20), 0u);
  const char* begin = Read<const char*>(24);
  const char* end = Read<const char*>(32);
  ASSERT_NE(begin, nullptr);
  // Equality with strlen also rules out a zero byte inside the text.
  EXPECT_EQ(static_cast<size_t>(end - begin), std::strlen(begin));
  EXPECT_EQ(*end, '\0');
}

TEST_F(ModuleEntryTest, VersionText) {
  const std::string text = VersionText();
  // Checked by itself because getline yields no extra line for a final newline, so the line count
  // below would not notice one.
  EXPECT_NE(text.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const char* keys[] = {"Company",        "FileDescription", "FileVersion",
                        "LegalCopyright", "LegalTrademarks", "ProductName",
                        "ProductVersion", "InternalName",    "OriginalFilename"};
  ASSERT_EQ(lines.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(lines[i].rfind(std::string("$") + keys[i] + ": ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " $");
  }
  // An empty value leaves two spaces, one after the colon and one before the closing dollar sign.
  EXPECT_EQ(lines[1], "$FileDescription:  $");
  EXPECT_EQ(lines[2], "$FileVersion: 40.0.42.0 $");
  EXPECT_EQ(lines[7], "$InternalName: rzk_engine $");
  EXPECT_EQ(lines[8], "$OriginalFilename: librzk_engine.so $");

  const std::string key = "$ProductVersion: ";
  const size_t start = text.find(key) + key.size();
  // The search for the end starts behind the key, so it finds the close of this entry and not of
  // an earlier one.
  const std::string product = text.substr(start, text.find(" $", start) - start);
  EXPECT_THAT(product, MatchesRegex("40\\.0\\.42\\.0-[0-9a-f]{40}"));
}

// With no object created the answer is 0. The later tests use the same answer to show that a
// failed creation left no object counted.
TEST_F(ModuleEntryTest, FreshModuleCanUnload) { EXPECT_EQ(canUnload_(), 0u); }

TEST_F(ModuleEntryTest, UnknownClassesAreNotFound) {
  ServiceLocatorStub locator;
  oru::ObjectCreationContext context{&locator, nullptr, nullptr, nullptr, nullptr, nullptr};
  PlainHostObject sentinel;
  // The third id is one below the service's own, so a near miss must be refused as well.
  for (uint32_t id : {0u, 1u, 0x198837f2u, 0xffffffffu}) {
    oru::IObject* object = &sentinel;
    EXPECT_EQ(create_(id, &context, &object), 0x80000100u) << id;
    EXPECT_EQ(object, &sentinel);
    // The class id is judged before the arguments: null pointers with an unknown id still give
    // "not found", not the invalid-argument code of the next test.
    EXPECT_EQ(create_(id, nullptr, nullptr), 0x80000100u);
  }
  EXPECT_EQ(locator.Lookups(), 0u);
  EXPECT_EQ(canUnload_(), 0u);
}

TEST_F(ModuleEntryTest, MissingArgumentsAreInvalid) {
  ServiceLocatorStub locator;
  PlainHostObject sentinel;
  // The out pointer starts at a real object rather than null, so that even a write of null would
  // show.
  oru::IObject* object = &sentinel;
  oru::ObjectCreationContext no_locator{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  oru::ObjectCreationContext context{&locator, nullptr, nullptr, nullptr, nullptr, nullptr};
  // Each of the three calls lacks one thing: the context, the locator inside it, or the out
  // pointer.
  EXPECT_EQ(create_(kServiceClassId, nullptr, &object), 0x80000046u);
  EXPECT_EQ(create_(kServiceClassId, &no_locator, &object), 0x80000046u);
  EXPECT_EQ(create_(kServiceClassId, &context, nullptr), 0x80000046u);
  EXPECT_EQ(object, &sentinel);
  // The arguments are refused before the locator is asked for anything.
  EXPECT_EQ(locator.Lookups(), 0u);
}

// A failed creation answers the exception's code, traces it to the
// context's tracer (whose reference it gives back) and creates nothing.
TEST_F(ModuleEntryTest, FailedCreationIsTracedAndAnswered) {
  RecordingTracer tracer;
  ServiceLocatorStub locator;
  locator.Provide(oru::ITracer::kIid, &tracer);
  // No data storage: the service refuses it, so no host storage is needed.
  oru::ObjectCreationContext context{&locator, nullptr, nullptr, nullptr, nullptr, nullptr};
  PlainHostObject sentinel;
  oru::IObject* object = &sentinel;
  const uint32_t result = create_(kServiceClassId, &context, &object);
  // Only the top bit, which marks a failure, is required here; the exact code may vary.
  EXPECT_TRUE(result & 0x80000000u) << std::hex << result;
  EXPECT_EQ(object, &sentinel);
  EXPECT_EQ(canUnload_(), 0u);
  // The count is back to the tracer's own reference, so the one taken for the lookup was returned
  // on the failure path too.
  EXPECT_EQ(tracer.RefCount(), 1u);
  const auto lines = tracer.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 300u);
  if (result == 0x80000043u) {  // the service is not built yet
    EXPECT_THAT(lines[0].text,
                MatchesRegex("0x80000043 \\(Not implemented\\)\\. At .*\\([0-9]+\\) "));
  }

  // Without a tracer creation fails as well (the locator's code for the
  // missing tracer) and leaves the out pointer alone.
  ServiceLocatorStub bare;
  // The same context is used again, now with a locator that has nothing to offer.
  context.serviceLocator = &bare;
  EXPECT_TRUE(create_(kServiceClassId, &context, &object) & 0x80000000u);
  EXPECT_EQ(object, &sentinel);
  EXPECT_EQ(canUnload_(), 0u);
}

}  // namespace
