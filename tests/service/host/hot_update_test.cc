// A hot update between two loaded instances of the module (each a copy of
// its own): the new instance takes over from the old one, whose categorizers
// then answer from the new instance's storage; both unload once everything
// is released.

#include <string>

#include <gtest/gtest.h>

#include "runtime/host/service_update_transaction.h"
#include "tests/service/host/service_fixture.h"

namespace {

using rzk::host::ModuleInstance;
using rzk::host::Ref;
using rzk::host::UrlClient;
using rzk::host::testing::BuildImage;
using rzk::host::testing::ImageEntry;
using rzk::host::testing::ServiceFixture;

class HotUpdateTest : public ServiceFixture {};

TEST_F(HotUpdateTest, NewInstanceTakesOver) {
  rzk::host::FolderDataStorage& first =
      ImageStorage("a", BuildImage({{ImageEntry::kHost, "switch.example", {{21, 100}}}}));
  rzk::host::FolderDataStorage& second =
      ImageStorage("b", BuildImage({{ImageEntry::kHost, "switch.example", {{22, 100}}}}));
  std::string error;
  ModuleInstance* newer = host_.LoadModule(RZK_MODULE_PATH, &error);
  ASSERT_NE(newer, nullptr) << error;
  const std::string url = "http://switch.example/";
  {
    Ref<oru::IObject> old;
    ASSERT_EQ(Create(&first, &old), 0u);
    UrlClient oldClient;
    ASSERT_EQ(oldClient.Open(old.get()), 0u);
    EXPECT_EQ(Line(oldClient, url), url + "\tnot whitelisted\tconclusive: 21 (database)");

    Ref<oru::IObject> fresh;
    ASSERT_EQ(host_.CreateService(*newer, &second, old.get(), fresh.Out()), 0u);
    Ref<oru::IServiceUpdateTransaction> transaction;
    ASSERT_EQ(Ref<oru::IServiceUpdateTransaction>::Query(fresh.get(), &transaction), 0u);
    transaction->Commit();
    tracer_.Clear();
    EXPECT_EQ(Line(oldClient, url), url + "\tnot whitelisted\tconclusive: 22 (database)");
    bool redirected = false;
    for (const rzk::test::TraceLine& line : tracer_.Lines()) {
      redirected |= line.level == 800 &&
                    line.text.find("CategorizeUrl: Redirecting to a newer instance (0x") == 0;
    }
    EXPECT_TRUE(redirected);
    UrlClient newClient;
    ASSERT_EQ(newClient.Open(fresh.get()), 0u);
    EXPECT_EQ(Line(newClient, url), url + "\tnot whitelisted\tconclusive: 22 (database)");
    EXPECT_EQ(module_->CanUnloadModule(), 1u);
    EXPECT_EQ(newer->CanUnloadModule(), 1u);
  }
  EXPECT_EQ(module_->CanUnloadModule(), 0u);
  EXPECT_EQ(newer->CanUnloadModule(), 0u);
}

}  // namespace
