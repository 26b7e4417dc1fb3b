// The host's URL categorizer over fake services: forwarding, redirect
// traces, and calls that run across a commit.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/result/result_codes.h"
#include "service/updatable_url_categorizer.h"
#include "tests/service/updatable/service_fixture.h"

namespace rzk::test::updatable {
namespace {

using app_core::service_manager::IStorageUpdateDelegate;

// Checks the URL categorizer that the service gives to the host: which interfaces it answers, when
// it traces a redirect, and which inner categorizer serves a call around an update. The host keeps
// one categorizer while prepare and commit exchange the inner one behind it. A gate in the fake
// storage holds a call in progress so that a commit can be placed in the middle of it.
class UpdatableUrlCategorizerTest : public ServiceFixture {};

TEST_F(UpdatableUrlCategorizerTest, AnswersOnlyTheHostInterface) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_NE(categorizer, nullptr);
  // Both ids lead to the address the host already holds.
  for (const oru::iid_t iid : {0u, 0x41e43d60u}) {
    void* face = nullptr;
    EXPECT_EQ(categorizer->QueryInterface(iid, &face), oru::kResultOk);
    EXPECT_EQ(face, categorizer);
    categorizer->Release();
  }
  for (const oru::iid_t iid : {0x35d0f35cu, 0xa7c52643u, 0x12345678u}) {
    void* face = nullptr;
    EXPECT_EQ(categorizer->QueryInterface(iid, &face), oru::kErrorInterfaceNotSupported)
        << std::hex << iid;
    EXPECT_EQ(face, nullptr);
  }
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableUrlCategorizerTest, OwnInnerCategorizerIsNotTraced) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  EXPECT_EQ(TagOf(categorizer), 1);
  // Called twice because the trace is written per call, not once per categorizer.
  EXPECT_EQ(TagOf(categorizer), 1);
  EXPECT_TRUE(tracer_.Lines().empty());
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableUrlCategorizerTest, ForeignInnerCategorizerIsTracedOnEveryCall) {
  // Set before the prepare, since that is when the inner categorizer is made for a subscribed
  // categorizer.
  storageB_.behaviour.foreignCategorizers = true;
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_EQ(Delegate(service)->PrepareUpdate(&storageB_), oru::kResultOk);
  ASSERT_EQ(Delegate(service)->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 2) << "the newer instance's answer";
  EXPECT_EQ(TagOf(categorizer), 2);
  const std::vector<std::string> details = TextsAt(800);
  ASSERT_EQ(details.size(), 2u);
  const std::string prefix = "CategorizeUrl: Redirecting to a newer instance (0x";
  EXPECT_EQ(details[0].rfind(prefix, 0), 0u) << details[0];
  // The lines contain the inner categorizer's address, so equal texts mean that both calls reached
  // the same object.
  EXPECT_EQ(details[0], details[1]) << "the same inner categorizer";
  EXPECT_EQ(details[0].back(), ')');
  // Cuts off the prefix and the closing bracket. If the text after the prefix is 7f10), the length
  // comes to 4 and 7f10 remains: lowercase hex without leading zeros.
  const std::string digits =
      details[0].substr(prefix.size(), details[0].size() - prefix.size() - 1);
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
  EXPECT_NE(digits[0], '0');
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableUrlCategorizerTest, InnerResultPassesUnchanged) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  // 19 is the length of the text without its terminating zero.
  const svc::UrlText url{"http://example.com/", 19};
  EXPECT_EQ(categorizer->CategorizeUrl(&url, nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(categorizer->CategorizeUrl(nullptr, nullptr), oru::kErrorInvalidArgument);
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableUrlCategorizerTest, RunningCallFinishesOnTheOldCategorizer) {
  Gate gate;
  storageA_.behaviour.gate = &gate;
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  gate.Close();
  std::int64_t inFlight = 0;
  std::thread caller([&] { inFlight = TagOf(categorizer); });
  // Waits until the thread is held inside the old categorizer. Without this the call might start
  // after the commit and answer 2.
  gate.WaitForWaiters(1);
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  // Must return while the call is still held: the gate opens only further down, so a commit that
  // waited for running calls would hang here.
  ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(stats_.liveServices.load(), 1) << "the old service went at the commit";
  EXPECT_EQ(stats_.liveCategorizers.load(), 2) << "the running call keeps the old categorizer";
  // The gate belongs to storageA_ only, so this call passes although the gate is still closed.
  EXPECT_EQ(TagOf(categorizer), 2) << "a call started after the commit";
  gate.Open();
  caller.join();
  // Read only after the join, which makes the thread's write visible here.
  EXPECT_EQ(inFlight, 1);
  // The old inner categorizer went when the running call ended, leaving the one from storageB_.
  EXPECT_EQ(stats_.liveCategorizers.load(), 1);
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableUrlCategorizerTest, FailedPrepareLeavesTheCategorizerWhereItWas) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* first = NewCategorizer(service);
  svc::IUrlCategorizer* second = NewCategorizer(service);
  // The service itself can be built from storageB_; the prepare fails later, when a follower asks
  // for its new inner categorizer.
  storageB_.behaviour.createUrlResult = 0x80000041;
  EXPECT_EQ(update->PrepareUpdate(&storageB_), 0x80000041u);
  // The failed prepare left nothing pending, so this succeeds without moving either categorizer.
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(first), 1);
  EXPECT_EQ(TagOf(second), 1);
  // One inner categorizer for each of the two, both still from storageA_.
  EXPECT_EQ(stats_.liveCategorizers.load(), 2) << "no pending categorizer is left";
  first->Release();
  second->Release();
  service->Release();
}

}  // namespace
}  // namespace rzk::test::updatable
