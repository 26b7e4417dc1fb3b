// The module as the host loads it: a copy per instance opened with dlopen,
// its three exports, the version record and the unload answer.

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/service/host/temp_folder.h"
#include "tests/support/host/module_instance.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif

namespace {

using rzk::host::ModuleInstance;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

TEST(ModuleInstanceTest, EachInstanceIsACopyOfItsOwn) {
  std::string error;
  std::unique_ptr<ModuleInstance> first = ModuleInstance::Load(RZK_MODULE_PATH, &error);
  ASSERT_NE(first, nullptr) << error;
  std::unique_ptr<ModuleInstance> second = ModuleInstance::Load(RZK_MODULE_PATH, &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_NE(first->copyPath(), second->copyPath());
  EXPECT_NE(first->copyPath(), RZK_MODULE_PATH);
  EXPECT_EQ(first->sourcePath(), RZK_MODULE_PATH);
  // Two loads, two records.
  EXPECT_NE(&first->Version(), &second->Version());
  const std::string copy = first->copyPath();
  EXPECT_TRUE(Exists(copy));
  first->Unload();
  EXPECT_FALSE(first->loaded());
  EXPECT_FALSE(Exists(copy));
  EXPECT_TRUE(Exists(RZK_MODULE_PATH));
  EXPECT_EQ(second->CanUnloadModule(), 0u);
}

TEST(ModuleInstanceTest, VersionRecord) {
  std::string error;
  std::unique_ptr<ModuleInstance> module = ModuleInstance::Load(RZK_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  const oru::ModuleVersion& version = module->Version();
  EXPECT_EQ(version.recordVersion, 1u);
  for (const std::uint16_t* numbers : {version.fileVersion, version.productVersion}) {
    EXPECT_EQ(numbers[0], 40);
    EXPECT_EQ(numbers[1], 0);
    EXPECT_EQ(numbers[2], 42);
    EXPECT_EQ(numbers[3], 0);
  }
  EXPECT_EQ(version.reserved, 0u);
  EXPECT_THAT(module->ProductVersion(), MatchesRegex("40\\.0\\.42\\.0-[0-9a-f]{40}"));
  EXPECT_THAT(module->VersionText(), HasSubstr("$OriginalFilename: librzk_engine.so $"));
  EXPECT_EQ(*version.versionTextEnd, '\0');
}

TEST(ModuleInstanceTest, UnknownClassLeavesTheOutPointer) {
  std::string error;
  std::unique_ptr<ModuleInstance> module = ModuleInstance::Load(RZK_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  oru::ObjectCreationContext context{};
  oru::IObject* sentinel = reinterpret_cast<oru::IObject*>(0x10);
  oru::IObject* object = sentinel;
  for (std::uint32_t classId : {0u, 1u, 0x198837f2u, 0xffffffffu}) {
    EXPECT_EQ(module->CreateObject(classId, &context, &object), oru::kErrorClassNotFound);
    EXPECT_EQ(object, sentinel);
  }
  EXPECT_EQ(module->CanUnloadModule(), 0u);
}

TEST(ModuleInstanceTest, LoadFailuresSayWhy) {
  rzk::host::testing::TempFolder folder;
  std::string error;
  EXPECT_EQ(ModuleInstance::Load(folder.path() + "/missing.so", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("missing.so"));
  EXPECT_THAT(error, HasSubstr("No such file"));

  const std::string text = folder.Write("not_a_module.so", "plain text, no ELF");
  EXPECT_EQ(ModuleInstance::Load(text, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("cannot load the module " + text));

  // A shared object without the exports: zlib.
  EXPECT_EQ(ModuleInstance::Load("/lib/x86_64-linux-gnu/libz.so.1", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("is not a categorizer module"));
}

}  // namespace
