// The updatable service over fake categorizer services: creation, faces,
// forwarding, storage-update transactions and their followers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/exception/check_failed_exception.h"
#include "runtime/exception/get_interface_exception.h"
#include "runtime/host/service_update_transaction.h"
#include "runtime/result/result_codes.h"
#include "tests/service/updatable/service_fixture.h"

namespace rzk::test::updatable {
namespace {

using app_core::service_manager::IStorageUpdateDelegate;

// Drives the updatable service through its host interfaces and reads the outcome from result
// codes, traced texts, reference counts and the live-object counters in stats_. The usual path is
// Create over a storage, Delegate for the update interface, PrepareUpdate to build a pending
// service from another storage, then CommitUpdate to switch to it or RollbackUpdate to drop it. A
// categorizer's tag tells which storage answered: 1 for storageA_, 2 for storageB_. Recording
// followers write their calls to a log, which shows the order in which a transaction reaches them.
// Tests give back the references they take, since several end by checking that a count reached its
// starting value.
class UpdatableServiceTest : public ServiceFixture {};

// ---- creation and faces -------------------------------------------------------

TEST_F(UpdatableServiceTest, AnswersItsHostFacesAndNothingElse) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  auto* whole = static_cast<svc::UpdatableWebContentCategorizer*>(service);
  // The expected face is an exact address. Casting from the whole object gives the address of that
  // particular base, so an answer pointing at the wrong base fails even though it belongs to the
  // same object.
  struct Case {
    oru::iid_t iid;
    void* face;  // null: not answered
  };
  // Zero and 0xa7c52643 both lead to the categorizer face. 0x41e43d60 is refused here, though the
  // URL categorizer handed out by this service answers it.
  const Case cases[] = {
      {0, static_cast<svc::IWebContentCategorizer*>(whole)},
      {0xa7c52643, static_cast<svc::IWebContentCategorizer*>(whole)},
      {0x08d05dd5, static_cast<IStorageUpdateDelegate*>(whole)},
      {0x1b372503, static_cast<oru::IServiceUpdateTransaction*>(whole)},
      {0xc3cd5d72, static_cast<svc::ServiceRedirector*>(whole)},
      {0x41e43d60, nullptr},
      {0x4e3c80be, nullptr},
      {0x35d0f35c, nullptr},
      {0xca236773, nullptr},
      {0x0bc237b8, nullptr},
      {0x12345678, nullptr},
  };
  for (const Case& c : cases) {
    // Starts as a valid, unrelated address rather than null, so that a refusal which cleared the
    // out parameter would be noticed.
    void* out = &storageA_;
    const oru::result_t result = service->QueryInterface(c.iid, &out);
    if (c.face == nullptr) {
      EXPECT_EQ(result, oru::kErrorInterfaceNotSupported) << std::hex << c.iid;
      EXPECT_EQ(out, &storageA_) << "out parameter left as it was";
    } else {
      EXPECT_EQ(result, oru::kResultOk) << std::hex << c.iid;
      EXPECT_EQ(out, c.face) << std::hex << c.iid;
      // A successful query added a reference. The count is shared by the whole object, so it can
      // be given back through the service pointer; otherwise the final Release would not return 0.
      service->Release();
    }
  }
  EXPECT_EQ(service->Release(), 0u);
}

TEST_F(UpdatableServiceTest, BuildsItsFirstServiceWithTheDatabaseMasks) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  EXPECT_EQ(factory_->folder(), u"");
  EXPECT_EQ(factory_->urlMask(), u"pc????.dat");
  EXPECT_EQ(factory_->scriptMask(), u"cat????.dat");
  // One inner service exists from creation on, and it goes away with the outer one, which owns it.
  EXPECT_EQ(stats_.liveServices.load(), 1);
  // Two references: the fixture's own and the one the service took.
  EXPECT_EQ(locator_.RefCount(), 2u);   // the service keeps the locator
  EXPECT_EQ(storageA_.RefCount(), 1u);  // but not the storage
  service->Release();
  EXPECT_EQ(stats_.liveServices.load(), 0);
}

TEST_F(UpdatableServiceTest, FailedConstructionsLeaveNothingBehind) {
  {
    SCOPED_TRACE("null storage");
    try {
      Create(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const oru::CheckFailedException& e) {
      // The check carries a fixed file name and line number. Changing either in the service means
      // changing it here, as with the traced texts that contain :85, :122 and :199.
      EXPECT_STREQ(e.file(), "updatable_web_content_categorizer");
      EXPECT_EQ(e.line(), 239);
    }
  }
  {
    SCOPED_TRACE("unreadable storage");
    storageB_.failResult = 0x80010102;
    try {
      Create(&storageB_);
      ADD_FAILURE() << "no exception";
    } catch (...) {
      // Must run inside the handler, because it turns the exception being handled into a result
      // code. The storage's own code has to come out unchanged.
      EXPECT_EQ(oru::ManageCurrentException(nullptr, nullptr), 0x80010102u);
    }
  }
  {
    SCOPED_TRACE("no tracer");
    ServiceLocatorStub bare;
    // Built by hand so that a bare locator takes the place of the fixture's. The storage is a good
    // one, so the exception can only come from the interface lookup.
    oru::ObjectCreationContext context{&bare, nullptr, nullptr, nullptr, nullptr, &storageA_};
    EXPECT_THROW(svc::CreateUpdatableWebContentCategorizer(context, factory_),
                 oru::GetInterfaceException);
    // The failed construction gave back whatever reference it took on the locator.
    EXPECT_EQ(bare.RefCount(), 1u);
  }
  EXPECT_EQ(oru::g_moduleObjectCount.load(), baseline_ + 1);  // the factory only
}

TEST_F(UpdatableServiceTest, PreviousInstanceWithoutRedirectorIsTracedAndDropped) {
  PlainHostObject previous;
  svc::IWebContentCategorizer* service = Create(&storageA_, &previous);
  // Back to the test's own reference: looking for the redirector left nothing held on the previous
  // instance.
  EXPECT_EQ(previous.RefCount(), 1u);
  // Failures are traced at level 300 and redirects to a newer instance at level 800. The tests
  // read the two apart.
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Previous instance does not provide required interface. Fallback to cold module "
            "update");
  EXPECT_EQ(TagOfNew(service), 1) << "the service works";
  service->Release();
}

TEST_F(UpdatableServiceTest, NoPreviousInstanceTracesNothingAboutIt) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  EXPECT_TRUE(TextsAt(300).empty());
  service->Release();
}

TEST_F(UpdatableServiceTest, PreviousInstanceWithRedirectorIsHeldUntilRelease) {
  svc::IWebContentCategorizer* previous = Create(&storageB_);
  svc::IWebContentCategorizer* service = Create(&storageA_, previous);
  EXPECT_TRUE(TextsAt(300).empty());
  // AddRef returns the new count: the creator's reference, the one held by the new instance, and
  // the one just added make 3. The last is given back on the next line.
  EXPECT_EQ(previous->AddRef(), 3u) << "the new instance holds its redirector";
  previous->Release();
  // Dropping the new instance ends its hold, which is why the previous one then reaches 0.
  service->Release();
  EXPECT_EQ(previous->Release(), 0u);
}

TEST_F(UpdatableServiceTest, FactoryGettersHandOutTheServiceItself) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  auto* whole = static_cast<svc::UpdatableWebContentCategorizer*>(service);
  svc::IContentSessionFactory* sessions = nullptr;
  svc::IUrlCategorizerFactory* urls = nullptr;
  EXPECT_EQ(service->GetContentSessionFactory(&sessions), oru::kResultOk);
  EXPECT_EQ(service->GetUrlCategorizerFactory(&urls), oru::kResultOk);
  // Both factories are bases of the service object itself, so a factory pointer keeps the whole
  // service alive until it is released.
  EXPECT_EQ(sessions, static_cast<svc::IContentSessionFactory*>(whole));
  EXPECT_EQ(urls, static_cast<svc::IUrlCategorizerFactory*>(whole));
  EXPECT_EQ(service->GetContentSessionFactory(nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(service->GetUrlCategorizerFactory(nullptr), oru::kErrorInvalidArgument);
  sessions->Release();
  urls->Release();
  EXPECT_EQ(service->Release(), 0u);
}

// ---- content sessions ---------------------------------------------------------

TEST_F(UpdatableServiceTest, ContentSessionRequestIsForwardedUnchanged) {
  // An unusual code, so that getting it back shows the inner factory's answer was passed on and
  // not replaced by a general failure.
  storageA_.behaviour.contentSessionResult = 0x80000043;
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IContentSessionFactory* sessions = nullptr;
  ASSERT_EQ(service->GetContentSessionFactory(&sessions), oru::kResultOk);
  svc::HttpResponseInfo info;
  svc::ContentSessionOptions options;
  svc::IContentSession* session = nullptr;
  EXPECT_EQ(sessions->CreateResponseContentSession(&info, &options, &session), 0x80000043u);
  // Addresses are compared, not contents. The inner factory must receive the caller's own
  // pointers, including the out parameter, with no local copy in between.
  EXPECT_EQ(stats_.lastInfo.load(), &info);
  EXPECT_EQ(stats_.lastOptions.load(), &options);
  EXPECT_EQ(stats_.lastSessionOut.load(), &session);
  EXPECT_TRUE(TextsAt(800).empty()) << "no redirect to an ordinary service";
  sessions->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, ContentSessionFactoryFailureIsTracedAndAnswered) {
  // Fails one step earlier than the test above: the active service refuses to hand out its session
  // factory, so no session is ever requested.
  storageA_.behaviour.contentFactoryResult = 0x8000006a;
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IContentSessionFactory* sessions = nullptr;
  ASSERT_EQ(service->GetContentSessionFactory(&sessions), oru::kResultOk);
  svc::HttpResponseInfo info;
  svc::ContentSessionOptions options;
  svc::IContentSession* session = nullptr;
  EXPECT_EQ(sessions->CreateResponseContentSession(&info, &options, &session), 0x8000006au);
  EXPECT_EQ(session, nullptr);
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix. Whatever follows the result code is left open.
  EXPECT_EQ(errors[0].rfind(
                "updatable_web_content_categorizer:199(activeService->GetContentSessionFactory("
                "factory.Ref())),(ORU_SUCCEEDED(_result)) failed: result = 0x8000006a",
                0),
            0u)
      << errors[0];
  sessions->Release();
  service->Release();  // the fixture sees the active service released too
}

TEST_F(UpdatableServiceTest, RequestsThroughANewerInstanceAreTraced) {
  storageB_.behaviour.newerInstance = true;
  svc::IWebContentCategorizer* service = Create(&storageB_);
  svc::IContentSessionFactory* sessions = nullptr;
  ASSERT_EQ(service->GetContentSessionFactory(&sessions), oru::kResultOk);
  svc::HttpResponseInfo info;
  svc::ContentSessionOptions options;
  svc::IContentSession* session = nullptr;
  // The result is not checked, since only the trace matters here.
  sessions->CreateResponseContentSession(&info, &options, &session);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_NE(categorizer, nullptr);
  const std::vector<std::string> details = TextsAt(800);
  // One trace per request, in call order: the session first, then the categorizer.
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(
      details[0].rfind("CreateResponseContentSession: Redirecting to a newer instance (0x", 0), 0u);
  EXPECT_EQ(details[1].rfind("CreateUrlCategorizer: Redirecting to a newer instance (0x", 0), 0u);
  EXPECT_EQ(details[0].back(), ')');
  categorizer->Release();
  sessions->Release();
  service->Release();
}

// ---- URL categorizers and storage updates -----------------------------------

TEST_F(UpdatableServiceTest, CategorizerFollowsCommitsAndIgnoresRollbacks) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  // Delegate hands out a pointer with no reference to give back: the tests never release it, yet
  // the service can still reach 0. It is valid only while the service lives.
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_NE(categorizer, nullptr);
  EXPECT_EQ(TagOf(categorizer), 1);

  // Builds a second service from storageB_ and keeps it aside. The existing categorizer goes on
  // answering from the active one until the commit.
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 1) << "prepared, not committed";
  EXPECT_EQ(update->RollbackUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 1);
  EXPECT_EQ(stats_.liveServices.load(), 1) << "the rolled-back service is gone";

  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 2);
  EXPECT_EQ(stats_.liveServices.load(), 1) << "the old service is released at the commit";
  // Made after the commit, so it starts on the new service instead of being moved to it.
  svc::IUrlCategorizer* later = NewCategorizer(service);
  EXPECT_EQ(TagOf(later), 2);

  later->Release();
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, NullStoragePrepareChangesNothing) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  // The null check comes before the pending update is touched, so the call is refused without
  // dropping the service prepared from storageB_.
  EXPECT_EQ(update->PrepareUpdate(nullptr), oru::kErrorInvalidArgument);
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "updatable_web_content_categorizer:85(storage),(bool) failed: result = false");
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 2) << "the pending update survived";
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, CommitWithoutPendingTracesTheCheck) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  // Succeeds even with nothing to commit, so the result alone does not tell that an update took
  // place. The traced check is the only sign.
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  const std::vector<std::string> errors = TextsAt(300);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "updatable_web_content_categorizer:122(m_updatedService),(bool) failed: result = "
            "false");
  EXPECT_EQ(TagOfNew(service), 1);
  service->Release();
}

TEST_F(UpdatableServiceTest, RollbackWithoutPendingStillReachesEveryFollower) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  std::vector<std::string> log;
  auto* first = oru::detail::ObjectImpl<RecordingFollower>::Create("f1", &log);
  auto* second = oru::detail::ObjectImpl<RecordingFollower>::Create("f2", &log);
  Updater(service)->Subscribe(first);
  Updater(service)->Subscribe(second);
  // Unlike a commit, a rollback is passed on even when nothing is pending. A follower must
  // therefore accept a rollback without an earlier prepare.
  EXPECT_EQ(Delegate(service)->RollbackUpdate(), oru::kResultOk);
  EXPECT_EQ(log, (std::vector<std::string>{"f1.rollback", "f2.rollback"}));
  Updater(service)->Unsubscribe(first);
  Updater(service)->Unsubscribe(second);
  first->Release();
  second->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, SecondPrepareReplacesTheFirst) {
  // The constructor argument is the tag its categorizers answer with, so 3 cannot be confused with
  // the fixture's two storages.
  FakeStorage storageC(3);
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  // The active service and the pending one. After the second prepare the count is still 2, because
  // the new pending service took the place of the old.
  EXPECT_EQ(stats_.liveServices.load(), 2);
  ASSERT_EQ(update->PrepareUpdate(&storageC), oru::kResultOk);
  EXPECT_EQ(stats_.liveServices.load(), 2) << "the first pending service is released";
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 3);
  categorizer->Release();
  service->Release();
  // The storage was needed only to build the service; no reference to it remains.
  EXPECT_EQ(storageC.RefCount(), 1u);
}

TEST_F(UpdatableServiceTest, UnreadableStorageFailsThePrepareOnly) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  storageB_.failResult = 0x80000059;
  EXPECT_EQ(update->PrepareUpdate(&storageB_), 0x80000059u);
  // Read before the commit below, which adds a level 300 trace of its own because nothing is
  // pending.
  EXPECT_EQ(TextsAt(300).size(), 1u) << "the failure is traced";
  EXPECT_EQ(TagOf(categorizer), 1);
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);  // nothing pending
  EXPECT_EQ(TagOf(categorizer), 1);
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, FollowerFailureRollsEveryFollowerBackAndDropsThePending) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  std::vector<std::string> log;
  auto* f1 = oru::detail::ObjectImpl<RecordingFollower>::Create("f1", &log);
  auto* f2 = oru::detail::ObjectImpl<RecordingFollower>::Create("f2", &log);
  auto* f3 = oru::detail::ObjectImpl<RecordingFollower>::Create("f3", &log);
  for (RecordingFollower* f : {f1, f2, f3}) Updater(service)->Subscribe(f);

  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);  // pending, all prepared
  // The followers already hold a prepared update from storageB_. Only the next prepare meets the
  // refusal, so the test covers both the old pending update and the new one.
  f2->failPrepare = 0x80000041;
  FakeStorage storageC(3);
  log.clear();
  EXPECT_EQ(update->PrepareUpdate(&storageC), 0x80000041u);
  // f2 logs its call and then refuses, so f3 is not asked to prepare. The rollback still reaches
  // f3, and f2 itself, because all of them prepared for the earlier update and have to drop it.
  EXPECT_EQ(log, (std::vector<std::string>{"f1.prepare", "f2.prepare", "f1.rollback", "f2.rollback",
                                           "f3.rollback"}));
  // Only the active service is left: the failure released the service built from storageC and also
  // the one pending from storageB_.
  EXPECT_EQ(stats_.liveServices.load(), 1) << "neither update stays pending";
  log.clear();
  EXPECT_EQ(update->CommitUpdate(), oru::kResultOk);
  // With nothing pending, a commit does not reach the followers at all, whereas a rollback does.
  EXPECT_TRUE(log.empty()) << "a commit after the failure has nothing to commit";

  for (RecordingFollower* f : {f1, f2, f3}) {
    Updater(service)->Unsubscribe(f);
    EXPECT_EQ(f->Release(), 0u);
  }
  service->Release();
  EXPECT_EQ(storageC.RefCount(), 1u);
}

TEST_F(UpdatableServiceTest, FollowersAreCalledInSubscriptionOrderAndUnsubscribedWhole) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  std::vector<std::string> log;
  auto* f1 = oru::detail::ObjectImpl<RecordingFollower>::Create("f1", &log);
  auto* f2 = oru::detail::ObjectImpl<RecordingFollower>::Create("f2", &log);
  auto* stranger = oru::detail::ObjectImpl<RecordingFollower>::Create("x", &log);
  Updater(service)->Subscribe(f1);
  Updater(service)->Subscribe(f2);
  // A repeated subscription is not merged: it adds a second entry with its own reference. The
  // creator's reference and two entries make 3.
  Updater(service)->Subscribe(f1);  // twice
  EXPECT_EQ(f1->RefCount(), 3u);

  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  // Calls go entry by entry, so f1 is prepared and committed twice, before and after f2. A
  // follower subscribed twice must cope with that.
  EXPECT_EQ(log, (std::vector<std::string>{"f1.prepare", "f2.prepare", "f1.prepare", "f1.commit",
                                           "f2.commit", "f1.commit"}));

  Updater(service)->Unsubscribe(stranger);  // not subscribed: nothing
  // One call removes both entries and their references, taking the count from 3 to 1.
  // Unsubscribing need not be paired with each Subscribe.
  Updater(service)->Unsubscribe(f1);        // both entries
  EXPECT_EQ(f1->RefCount(), 1u);
  log.clear();
  EXPECT_EQ(update->RollbackUpdate(), oru::kResultOk);
  EXPECT_EQ(log, (std::vector<std::string>{"f2.rollback"}));

  Updater(service)->Unsubscribe(f2);
  for (RecordingFollower* f : {f1, f2, stranger}) EXPECT_EQ(f->Release(), 0u);
  service->Release();
}

TEST_F(UpdatableServiceTest, FollowerSubscribingWhileAnUpdateIsPendingIsPreparedAtOnce) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  std::vector<std::string> log;
  auto* late = oru::detail::ObjectImpl<RecordingFollower>::Create("late", &log);
  // The follower missed the prepare made above, so it is prepared while subscribing. Otherwise the
  // commit would reach a follower with nothing to commit.
  Updater(service)->Subscribe(late);
  EXPECT_EQ(log, (std::vector<std::string>{"late.prepare"}));

  late->failPrepare = 0x80000041;
  // A refusal is thrown here, while PrepareUpdate returns a follower's refusal as a result code.
  EXPECT_THROW(Updater(service)->Subscribe(late), oru::Exception);
  // The creator's reference and the one from the first, accepted subscription.
  EXPECT_EQ(late->RefCount(), 2u) << "a refused follower is not added";

  // A categorizer made while the update is pending moves with the commit.
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  // Starts on the active service, not the pending one, so a later rollback would leave it in the
  // right place.
  EXPECT_EQ(TagOf(categorizer), 1);
  ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(TagOf(categorizer), 2);

  Updater(service)->Unsubscribe(late);
  late->Release();
  categorizer->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, CategorizerCreationFailuresAnswerTheirCode) {
  struct Case {
    const char* name;
    oru::result_t urlFactoryResult;
    oru::result_t createUrlResult;
  };
  // The two places where creation can fail: getting the URL factory from the active service, and
  // creating the categorizer with that factory.
  const Case cases[] = {
      {"factory refused", 0x80000045, oru::kResultOk},
      {"categorizer refused", oru::kResultOk, 0x80000062},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStorage storage(7);
    storage.behaviour.urlFactoryResult = c.urlFactoryResult;
    storage.behaviour.createUrlResult = c.createUrlResult;
    svc::IWebContentCategorizer* service = Create(&storage);
    // Taken after the service exists, so the comparison below covers only what the failed creation
    // allocated.
    const std::int32_t before = oru::g_moduleObjectCount.load();
    oru::result_t result = 0;
    svc::IUrlCategorizer* categorizer = NewCategorizer(service, &result);
    // Picks the code of the step that fails first. Row one expects 0x80000045; in row two the
    // factory step succeeds, so 0x80000062 from the creation step is expected.
    EXPECT_EQ(result, ORU_FAILED(c.urlFactoryResult) ? c.urlFactoryResult : c.createUrlResult);
    EXPECT_EQ(categorizer, nullptr);
    EXPECT_EQ(oru::g_moduleObjectCount.load(), before) << "nothing stays allocated";
    std::vector<std::string> log;
    auto* probe = oru::detail::ObjectImpl<RecordingFollower>::Create("probe", &log);
    Updater(service)->Subscribe(probe);
    Delegate(service)->RollbackUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"probe.rollback"})) << "no follower left behind";
    Updater(service)->Unsubscribe(probe);
    probe->Release();
    // Reaching 0 shows that the failed creation kept no reference to the service.
    EXPECT_EQ(service->Release(), 0u);
  }
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizerFactory* urls = nullptr;
  ASSERT_EQ(service->GetUrlCategorizerFactory(&urls), oru::kResultOk);
  EXPECT_EQ(urls->CreateUrlCategorizer(nullptr), oru::kErrorInvalidArgument);
  urls->Release();
  service->Release();
}

TEST_F(UpdatableServiceTest, CategorizersKeepTheServiceAlive) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  // From here the categorizer's reference alone keeps the service alive, so the test no longer
  // uses the service pointer.
  EXPECT_NE(service->Release(), 0u) << "the categorizer holds the service";
  // The locator is still held by the living service, besides the fixture's own reference.
  EXPECT_EQ(locator_.RefCount(), 2u);
  EXPECT_EQ(TagOf(categorizer), 1);
  EXPECT_EQ(categorizer->Release(), 0u);
  EXPECT_EQ(locator_.RefCount(), 1u) << "the last categorizer released the service";
}

TEST_F(UpdatableServiceTest, ReleasedCategorizerNoLongerFollows) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* categorizer = NewCategorizer(service);
  // Counts inner categorizers made by the fake services. A categorizer that still followed updates
  // would have a second one made for it during the prepare, so an unchanged 1 shows that the
  // release ended its subscription.
  EXPECT_EQ(stats_.categorizersMade.load(), 1);
  categorizer->Release();
  ASSERT_EQ(update->PrepareUpdate(&storageB_), oru::kResultOk);
  EXPECT_EQ(stats_.categorizersMade.load(), 1) << "no follower was prepared";
  ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
  service->Release();
}

TEST_F(UpdatableServiceTest, HotUpdateCommitWithoutPreviousInstanceDoesNothing) {
  svc::IWebContentCategorizer* service = Create(&storageA_);
  void* face = nullptr;
  ASSERT_EQ(service->QueryInterface(oru::IServiceUpdateTransaction::kIid, &face), oru::kResultOk);
  // This is the commit of a service replacement, separate from CommitUpdate for storages. The
  // service was created without a previous instance, so there is nothing to act on.
  static_cast<oru::IServiceUpdateTransaction*>(face)->Commit();
  static_cast<oru::IServiceUpdateTransaction*>(face)->Release();
  // No text at any level, unlike a storage commit with nothing pending, which traces a failed
  // check.
  EXPECT_TRUE(tracer_.Lines().empty());
  service->Release();
}

}  // namespace
}  // namespace rzk::test::updatable
