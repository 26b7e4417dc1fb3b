// Hot updates between instances of the updatable service: the newer
// instance's Commit, the older instances' redirection, the chain of older
// instances, and the redirector's list operations. The instances live in
// one process here; each stands for a separate load of the module.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/service_update_transaction.h"
#include "runtime/result/result_codes.h"
#include "tests/service/updatable/service_fixture.h"

namespace rzk::test::updatable {
namespace {

using app_core::service_manager::IStorageUpdateDelegate;

svc::UpdatableWebContentCategorizer* Whole(svc::IWebContentCategorizer* service) {
  return static_cast<svc::UpdatableWebContentCategorizer*>(service);
}

svc::ServiceRedirector* RedirectorOf(svc::IWebContentCategorizer* service) {
  return static_cast<svc::ServiceRedirector*>(Whole(service));
}

void CommitHotUpdate(svc::IWebContentCategorizer* newer) {
  void* face = nullptr;
  ASSERT_EQ(newer->QueryInterface(oru::IServiceUpdateTransaction::kIid, &face), oru::kResultOk);
  static_cast<oru::IServiceUpdateTransaction*>(face)->Commit();
  static_cast<oru::IServiceUpdateTransaction*>(face)->Release();
}

// A newer instance that keeps its list of older instances and runs `onAdd`
// once, when one asks to be listed, before listing it.
class ListingNewerService : public FakeService, public FakeRedirector {
 public:
  using InterfaceList = oru::object::TypeList<svc::IWebContentCategorizer, FakeRedirector>;
  using FakeService::FakeService;

  oru::result_t SetNextInstance(oru::IObject*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t AddPreviousInstance(FakeRedirector* instance) noexcept override {
    if (onAdd) {
      const std::function<void()> hook = std::move(onAdd);
      onAdd = nullptr;
      hook();
    }
    listed.push_back(instance);
    return oru::kResultOk;
  }
  oru::result_t RemovePreviousInstance(FakeRedirector* instance) noexcept override {
    auto it = std::find(listed.begin(), listed.end(), instance);
    if (it == listed.end()) return oru::kErrorNotFound;
    listed.erase(it);
    return oru::kResultOk;
  }

  std::function<void()> onAdd;
  std::vector<FakeRedirector*> listed;
};

class HotUpdateTest : public ServiceFixture {
 protected:
  std::vector<svc::ServiceRedirector*> ListOf(svc::IWebContentCategorizer* service) {
    return Whole(service)->PreviousInstances();
  }
  bool Redirected(svc::IWebContentCategorizer* older, svc::IWebContentCategorizer* newer) {
    const oru::OwnedRef<svc::IWebContentCategorizer> active = Whole(older)->GetActiveService();
    return active.get() == newer;
  }
};

TEST_F(HotUpdateTest, OlderInstanceRedirectsEverythingToTheNewerOne) {
  svc::IWebContentCategorizer* older = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(older);
  svc::IWebContentCategorizer* newer = Create(&storageB_, older);
  EXPECT_EQ(TagOf(categorizer), 1) << "nothing changes before the commit";
  EXPECT_TRUE(TextsAt(800).empty());

  CommitHotUpdate(newer);
  EXPECT_TRUE(Redirected(older, newer));
  EXPECT_EQ(ListOf(newer), (std::vector<svc::ServiceRedirector*>{RedirectorOf(older)}));
  EXPECT_EQ(TagOf(categorizer), 2);
  EXPECT_EQ(TagOf(categorizer), 2);
  EXPECT_EQ(TagOfNew(older), 2) << "new categorizers of the older instance too";
  std::vector<std::string> details = TextsAt(800);
  ASSERT_EQ(details.size(), 4u);
  EXPECT_EQ(details[0].rfind("CategorizeUrl: Redirecting to a newer instance (0x", 0), 0u);
  EXPECT_EQ(details[0], details[1]);
  EXPECT_EQ(details[2].rfind("CreateUrlCategorizer: Redirecting to a newer instance (0x", 0), 0u);
  EXPECT_EQ(details[3].rfind("CategorizeUrl: Redirecting to a newer instance (0x", 0), 0u);
  EXPECT_TRUE(TextsAt(300).empty());

  svc::IContentSessionFactory* sessions = nullptr;
  ASSERT_EQ(older->GetContentSessionFactory(&sessions), oru::kResultOk);
  svc::HttpResponseInfo info;
  svc::ContentSessionOptions options;
  svc::IContentSession* session = nullptr;
  EXPECT_EQ(sessions->CreateResponseContentSession(&info, &options, &session), oru::kResultOk);
  EXPECT_EQ(stats_.lastInfo.load(), &info) << "the newer instance's service got the request";
  EXPECT_EQ(TextsAt(800).back().rfind("CreateResponseContentSession: Redirecting", 0), 0u);
  sessions->Release();

  EXPECT_EQ(TagOfNew(newer), 2);
  EXPECT_EQ(TextsAt(800).size(), 5u) << "the newest instance does not redirect";
  CommitHotUpdate(newer);  // a second commit finds no previous instance
  EXPECT_TRUE(TextsAt(300).empty());

  categorizer->Release();
  older->Release();
  EXPECT_TRUE(ListOf(newer).empty()) << "the older instance left the list when it went";
  newer->Release();
}

TEST_F(HotUpdateTest, SetNextInstanceRefusesWhatIsNotAnInstance) {
  svc::IWebContentCategorizer* older = Create(&storageA_);
  svc::ServiceRedirector* redirector = RedirectorOf(older);
  EXPECT_EQ(redirector->SetNextInstance(nullptr), oru::kErrorInvalidArgument);
  PlainHostObject stranger;
  EXPECT_EQ(redirector->SetNextInstance(&stranger), oru::kErrorInterfaceNotSupported);
  EXPECT_EQ(stranger.RefCount(), 1u);
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "logic_redirector_impl:25(instance),(bool) failed: result = false");
  EXPECT_EQ(errors[1].rfind("logic_redirector_impl:27(oru::QueryInterface(instance, "
                            "logic_instance.Ref())),(ORU_SUCCEEDED(_result)) failed: result = "
                            "0x80000001",
                            0),
            0u)
      << errors[1];
  EXPECT_EQ(redirector->SetNextInstance(older), oru::kErrorInvalidArgument)
      << "an instance cannot follow itself";
  EXPECT_EQ(TagOfNew(older), 1) << "unchanged";
  older->Release();
}

TEST_F(HotUpdateTest, ListOperationsAnswerTheirCodes) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IWebContentCategorizer* other = Create(&storageB_);
  svc::ServiceRedirector* redirector = RedirectorOf(service);
  svc::ServiceRedirector* entry = RedirectorOf(other);
  EXPECT_EQ(redirector->AddPreviousInstance(nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(redirector->RemovePreviousInstance(nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(redirector->RemovePreviousInstance(entry), oru::kErrorNotFound);
  EXPECT_EQ(redirector->AddPreviousInstance(entry), oru::kResultOk);
  EXPECT_EQ(redirector->AddPreviousInstance(entry), oru::kErrorAlreadyDone);
  EXPECT_EQ(other->AddRef(), 2u) << "the list takes no reference";
  other->Release();
  EXPECT_EQ(redirector->RemovePreviousInstance(entry), oru::kResultOk);
  EXPECT_TRUE(ListOf(service).empty());
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "logic_redirector_impl:45(logic_instance),(bool) failed: result = false");
  EXPECT_EQ(errors[1], "logic_redirector_impl:61(logic_instance),(bool) failed: result = false");
  EXPECT_EQ(errors[2],
            "logic_redirector_impl:64(it != m_previous_instances.end()),(bool) failed: result = "
            "false");
  EXPECT_EQ(errors[3],
            "logic_redirector_impl:47(std::find(m_previous_instances.begin(), "
            "m_previous_instances.end(), logic_instance) == m_previous_instances.end()),(bool) "
            "failed: result = false");
  other->Release();
  service->Release();
}

TEST_F(HotUpdateTest, ThreeGenerationsPointStraightAtTheNewest) {
  FakeStorage storageC(3);
  svc::IWebContentCategorizer* first = Create(&storageA_);
  svc::IUrlCategorizer* firstCategorizer = NewCategorizer(first);
  svc::IWebContentCategorizer* second = Create(&storageB_, first);
  CommitHotUpdate(second);
  svc::IUrlCategorizer* secondCategorizer = NewCategorizer(second);
  svc::IWebContentCategorizer* third = Create(&storageC, second);
  CommitHotUpdate(third);

  EXPECT_TRUE(Redirected(first, third)) << "not through the middle instance";
  EXPECT_TRUE(Redirected(second, third));
  EXPECT_EQ(ListOf(third),
            (std::vector<svc::ServiceRedirector*>{RedirectorOf(second), RedirectorOf(first)}));
  EXPECT_TRUE(ListOf(second).empty());
  EXPECT_EQ(TagOf(firstCategorizer), 3);
  EXPECT_EQ(TagOf(secondCategorizer), 3);
  EXPECT_TRUE(TextsAt(300).empty());

  firstCategorizer->Release();
  first->Release();
  EXPECT_EQ(ListOf(third), (std::vector<svc::ServiceRedirector*>{RedirectorOf(second)}))
      << "an older instance that goes shrinks the list by one";
  secondCategorizer->Release();
  second->Release();
  EXPECT_TRUE(ListOf(third).empty());
  third->Release();
  EXPECT_EQ(storageC.RefCount(), 1u);
}

TEST_F(HotUpdateTest, PredecessorThatRefusesStaysWithTheMiddleInstance) {
  FakeStorage storageC(3);
  svc::IWebContentCategorizer* first = Create(&storageA_);
  svc::IUrlCategorizer* firstCategorizer = NewCategorizer(first);
  svc::IWebContentCategorizer* second = Create(&storageB_, first);
  CommitHotUpdate(second);
  // A follower of the oldest instance that refuses every prepare.
  std::vector<std::string> log;
  auto* refusing = oru::detail::ObjectImpl<RecordingFollower>::Create("f", &log);
  Updater(first)->Subscribe(refusing);
  refusing->failPrepare = 0x80000041;

  svc::IWebContentCategorizer* third = Create(&storageC, second);
  CommitHotUpdate(third);
  EXPECT_TRUE(Redirected(second, third));
  EXPECT_TRUE(Redirected(first, second)) << "the refusing instance keeps its successor";
  EXPECT_EQ(ListOf(second), (std::vector<svc::ServiceRedirector*>{RedirectorOf(first)}));
  EXPECT_EQ(ListOf(third), (std::vector<svc::ServiceRedirector*>{RedirectorOf(second)}));
  // Its categorizer still answers through the middle instance's, which
  // moved on.
  EXPECT_EQ(TagOf(firstCategorizer), 3);
  bool traced = false;
  for (const std::string& text : TextsAt(300)) {
    traced |= text ==
              "ILogicRedirector::SetNextInstance failed for predecessor. Can't strip service "
              "instance chain";
  }
  EXPECT_TRUE(traced);

  Updater(first)->Unsubscribe(refusing);
  refusing->Release();
  firstCategorizer->Release();
  first->Release();
  EXPECT_TRUE(ListOf(second).empty());
  second->Release();
  third->Release();
}

TEST_F(HotUpdateTest, InstanceReleasedDuringItsOwnHandOverGoesAfterIt) {
  FakeStorage storageC(3);
  FakeStorage storageD(4);
  svc::IWebContentCategorizer* oldest = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(oldest);
  std::vector<std::string> log;
  auto* follower = oru::detail::ObjectImpl<RecordingFollower>::Create("f", &log);
  Updater(oldest)->Subscribe(follower);
  svc::IWebContentCategorizer* middle = Create(&storageB_, oldest);
  CommitHotUpdate(middle);
  // The oldest refuses the next hand-over and stays with the middle one,
  // which then lives on only through it.
  follower->failPrepare = 0x80000041;
  svc::IWebContentCategorizer* third = Create(&storageC, middle);
  CommitHotUpdate(third);
  ASSERT_TRUE(Redirected(oldest, middle));
  middle->Release();
  follower->failPrepare = oru::kResultOk;

  // At the next hand-over the middle instance adopts the newest and hands
  // the oldest over to it, which drops the middle one's last reference
  // while the middle one is still handing over.
  svc::IWebContentCategorizer* newest = Create(&storageD, third);
  CommitHotUpdate(newest);
  EXPECT_TRUE(Redirected(oldest, newest));
  EXPECT_EQ(TagOf(categorizer), 4);
  EXPECT_EQ(ListOf(newest),
            (std::vector<svc::ServiceRedirector*>{RedirectorOf(third), RedirectorOf(oldest)}))
      << "the middle instance is gone and left no entry";

  Updater(oldest)->Unsubscribe(follower);
  follower->Release();
  categorizer->Release();
  oldest->Release();
  third->Release();
  newest->Release();
  EXPECT_EQ(storageC.RefCount(), 1u);
  EXPECT_EQ(storageD.RefCount(), 1u);
}

TEST_F(HotUpdateTest, FailedHandOverLeavesBothInstancesWorking) {
  svc::IWebContentCategorizer* older = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(older);
  std::vector<std::string> log;
  auto* refusing = oru::detail::ObjectImpl<RecordingFollower>::Create("f", &log);
  refusing->failPrepare = 0x80000041;
  Updater(older)->Subscribe(refusing);
  svc::IWebContentCategorizer* newer = Create(&storageB_, older);
  CommitHotUpdate(newer);

  EXPECT_FALSE(Redirected(older, newer));
  EXPECT_TRUE(ListOf(newer).empty());
  EXPECT_EQ(TagOf(categorizer), 1);
  EXPECT_EQ(TagOfNew(newer), 2);
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "SetNextInstance failed. Fallback to cold module update");
  bool checked = false;
  for (const std::string& text : errors) {
    checked |= text.rfind(
                   "updatable_web_content_categorizer:158(VerifyUpdateImpl(instance)),"
                   "(ORU_SUCCEEDED(_result)) failed: result = 0x80000041",
                   0) == 0;
  }
  EXPECT_TRUE(checked);
  EXPECT_EQ(log, (std::vector<std::string>{"f.prepare", "f.rollback"}));

  Updater(older)->Unsubscribe(refusing);
  refusing->Release();
  categorizer->Release();
  older->Release();
  newer->Release();
}

TEST_F(HotUpdateTest, StorageUpdateOfAnOlderInstanceLeavesTheNewerOnesList) {
  FakeStorage storageC(3);
  svc::IWebContentCategorizer* older = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(older);
  svc::IWebContentCategorizer* newer = Create(&storageB_, older);
  CommitHotUpdate(newer);
  ASSERT_EQ(ListOf(newer).size(), 1u);

  IStorageUpdateDelegate* update = Delegate(older);
  ASSERT_EQ(update->PrepareUpdate(&storageC), oru::kResultOk);
  ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 3);
  EXPECT_TRUE(ListOf(newer).empty()) << "it follows the newer instance no longer";
  EXPECT_TRUE(TextsAt(300).empty());

  categorizer->Release();
  newer->Release();  // the older instance no longer holds it
  older->Release();
  EXPECT_EQ(storageC.RefCount(), 1u);
}

TEST_F(HotUpdateTest, StorageCommitDuringTheHandOverLeavesNoEntryBehind) {
  FakeStorage storageC(3);
  svc::IWebContentCategorizer* older = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(older);
  ServiceBehaviour behaviour;
  behaviour.tag = 2;
  auto* newer = oru::detail::ObjectImpl<ListingNewerService>::Create(behaviour, &stats_);
  // The storage update lands after the older instance adopted the newer one
  // and before it is listed there.
  IStorageUpdateDelegate* update = Delegate(older);
  newer->onAdd = [&] {
    ASSERT_EQ(update->PrepareUpdate(&storageC), oru::kResultOk);
    ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  };
  EXPECT_EQ(RedirectorOf(older)->SetNextInstance(static_cast<svc::IWebContentCategorizer*>(newer)),
            oru::kResultOk);

  EXPECT_EQ(TagOf(categorizer), 3) << "the storage update came last";
  EXPECT_FALSE(Redirected(older, newer));
  EXPECT_TRUE(newer->listed.empty()) << "the older instance no longer holds the newer one";

  categorizer->Release();
  older->Release();
  static_cast<svc::IWebContentCategorizer*>(newer)->Release();
  EXPECT_EQ(storageC.RefCount(), 1u);
}

}  // namespace
}  // namespace rzk::test::updatable
