// The host in one place: what its locator answers, and what Unbalanced()
// reports while references or objects are still out.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/result/result_codes.h"
#include "tests/service/host/temp_folder.h"
#include "tests/support/host/host.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/utf.h"

namespace {

using rzk::host::Host;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(HostTest, LocatorAnswersEveryHostService) {
  rzk::test::RecordingTracer tracer;
  Host host(&tracer);
  for (oru::iid_t iid :
       {0x6ef3329bu, 0xda859bd3u, 0xaca8563eu, 0x4cd331b7u, 0x107eb90u, 0x1b2b7d0fu}) {
    oru::IObject* service = nullptr;
    EXPECT_EQ(host.locator().GetInterface(iid, 0, &service), 0u) << std::hex << iid;
    ASSERT_NE(service, nullptr);
    service->Release();
  }
  EXPECT_TRUE(host.Unbalanced().empty());
}

TEST(HostTest, UnbalancedNamesWhatIsOut) {
  rzk::host::testing::TempFolder folder;
  folder.Write("pc0001.dat", "x");
  rzk::test::RecordingTracer tracer;
  Host host(&tracer);
  rzk::host::FolderDataStorage& storage = host.AddStorage(folder.path());
  oru::IObject* held = nullptr;
  ASSERT_EQ(host.locator().GetInterface(0xda859bd3, 0, &held), 0u);
  storage.AddRef();
  const std::u16string name = rzk::host::Utf16FromUtf8("pc0001.dat");
  const oru::wstring_t path(name.data(), name.size());
  oru::IObject* item = nullptr;
  ASSERT_EQ(storage.OpenItem(&path, 0, &item), 0u);
  EXPECT_THAT(host.Unbalanced(),
              ElementsAre("unpacker holds 2 references (1 expected)",
                          "storage " + folder.path() + " holds 2 references (1 expected)",
                          "1 items, streams or converters still alive"));
  item->Release();
  storage.Release();
  held->Release();
  EXPECT_TRUE(host.Unbalanced().empty());
}

TEST(HostTest, ModuleLoadFailureSaysWhy) {
  rzk::test::RecordingTracer tracer;
  Host host(&tracer);
  std::string error;
  rzk::host::ModuleInstance* module = host.LoadModule("/nonexistent/librzk_engine.so", &error);
  EXPECT_EQ(module, nullptr);
  EXPECT_THAT(error, HasSubstr("/nonexistent/librzk_engine.so"));
}

}  // namespace
