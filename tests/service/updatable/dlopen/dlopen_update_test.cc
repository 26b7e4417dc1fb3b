// Storage updates through the module's exports only: librzk_engine.so is
// loaded with dlopen, the service is created over a storage folder, and its
// URL categorizers move between two storages whose answers differ, also
// under load. At the end every object is released, the module may be
// unloaded, and every host reference is back at its start.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/storage_update_delegate.h"
#include "runtime/result/result_codes.h"
#include "service/verdict.h"
#include "tests/service/updatable/dlopen/storages.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/url_client.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif

namespace rzk::test {
namespace {

namespace svc = tn::web_content_categorizer_engine;
using app_core::service_manager::IStorageUpdateDelegate;
using rzk::host::Ref;

// Drives the loaded module as a host would: each test gets its own host, a service built over
// storage A, and the update interface queried from that same service. Tests open URL clients on
// the service, prepare the other storage, commit or roll back, and read the answers to see which
// storage is active. The clients are locals of the tests, so they are gone before TearDown counts
// references. tracer_ is declared before host_, which is given its address, so it outlives the
// host.
class DlopenUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = host_.LoadModule(RZK_MODULE_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
    storageA_ = &host_.AddStorage(RZK_STORAGE_A);
    storageB_ = &host_.AddStorage(RZK_STORAGE_B);
    ASSERT_EQ(host_.CreateService(*module_, storageA_, nullptr, service_.Out()), oru::kResultOk)
        << Errors();
    ASSERT_EQ(Ref<IStorageUpdateDelegate>::Query(service_.get(), &update_), oru::kResultOk);
  }

  // Both references go before the checks, since either one is still a live module object. The null
  // test covers a SetUp that stopped at loading, because gtest runs TearDown even then.
  void TearDown() override {
    update_.reset();
    service_.reset();
    if (module_ != nullptr) {
      EXPECT_EQ(module_->CanUnloadModule(), oru::kResultOk);
    }
    EXPECT_TRUE(host_.Unbalanced().empty()) << ::testing::PrintToString(host_.Unbalanced());
  }

  std::string Errors() const {
    std::string text;
    for (const TraceLine& line : tracer_.Lines()) {
      if (line.level == 300) text += line.text + "\n";
    }
    return text;
  }

  // StorageOf the categorizer of `client`.
  static std::string StorageOf(host::UrlClient& client) {
    return test::StorageOf(client.categorizer());
  }

  RecordingTracer tracer_;
  host::Host host_{&tracer_};
  host::ModuleInstance* module_ = nullptr;
  oru::IDataStorage* storageA_ = nullptr;
  oru::IDataStorage* storageB_ = nullptr;
  Ref<oru::IObject> service_;
  Ref<IStorageUpdateDelegate> update_;
};

TEST_F(DlopenUpdateTest, CategorizersFollowCommitsAndIgnoreRollbacks) {
  host::UrlClient client;
  ASSERT_EQ(client.Open(service_.get()), oru::kResultOk);
  EXPECT_EQ(StorageOf(client), "A");

  ASSERT_EQ(update_->PrepareUpdate(storageB_), oru::kResultOk) << Errors();
  EXPECT_EQ(StorageOf(client), "A") << "prepared only";
  EXPECT_EQ(update_->RollbackUpdate(), oru::kResultOk);
  EXPECT_EQ(StorageOf(client), "A");

  ASSERT_EQ(update_->PrepareUpdate(storageB_), oru::kResultOk);
  // Opened between prepare and commit, this client must start on A and still move to B, so the
  // commit has to reach categorizers made after the prepare.
  host::UrlClient madeWhilePending;
  ASSERT_EQ(madeWhilePending.Open(service_.get()), oru::kResultOk);
  EXPECT_EQ(StorageOf(madeWhilePending), "A");
  EXPECT_EQ(update_->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(StorageOf(client), "B");
  EXPECT_EQ(StorageOf(madeWhilePending), "B");
  host::UrlClient madeAfter;
  ASSERT_EQ(madeAfter.Open(service_.get()), oru::kResultOk);
  EXPECT_EQ(StorageOf(madeAfter), "B");

  ASSERT_EQ(update_->PrepareUpdate(storageA_), oru::kResultOk);
  EXPECT_EQ(update_->CommitUpdate(), oru::kResultOk);
  EXPECT_EQ(StorageOf(client), "A");
  // The clients, service_ and update_ still hold module objects, so unloading is refused; TearDown
  // expects kResultOk once they are released.
  EXPECT_EQ(module_->CanUnloadModule(), oru::kResultFalse) << "objects are alive";
}

TEST_F(DlopenUpdateTest, UnreadableStorageFailsThePrepareAndChangesNothing) {
  host::UrlClient client;
  ASSERT_EQ(client.Open(service_.get()), oru::kResultOk);
  oru::IDataStorage* missing = &host_.AddStorage("/nonexistent/rzk-update-test");
  const oru::result_t result = update_->PrepareUpdate(missing);
  EXPECT_TRUE(oru::Failed(result)) << std::hex << result;
  EXPECT_FALSE(Errors().empty()) << "the failure is traced";
  // The failed prepare leaves nothing pending, so this commit succeeds without effect and the
  // service stays on A.
  EXPECT_EQ(update_->CommitUpdate(), oru::kResultOk) << "nothing to commit";
  EXPECT_EQ(StorageOf(client), "A");
  EXPECT_EQ(update_->PrepareUpdate(nullptr), oru::kErrorInvalidArgument);
  EXPECT_EQ(StorageOf(client), "A");
}

TEST_F(DlopenUpdateTest, UnderLoadEveryVerdictIsOneStoragesAndCommitsAreSeen) {
  constexpr int kReaders = 8;
  constexpr int kRounds = 300;
  constexpr std::uint64_t kRenewEvery = 61;
  tracer_.TraceUpTo(300);  // keep failures only

  Watchdog watchdog(std::chrono::seconds(280));
  host::UrlClient shared;
  ASSERT_EQ(shared.Open(service_.get()), oru::kResultOk);
  svc::IUrlCategorizer* sharedCategorizer = shared.categorizer();

  // Works as a sequence lock: the updater raises it before and after each commit, so a reader that
  // sees the same even value around its call knows no commit overlapped it.
  std::atomic<std::uint64_t> commitSequence{0};  // odd while a commit runs
  std::atomic<int> committed{0};                 // 0 storage A, 1 storage B
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> calls{0}, failedCalls{0}, unknownAnswers{0}, staleAnswers{0},
      failedOpens{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      host::UrlClient own;
      std::uint64_t n = 0;
      // Even if the updater finishes first, a reader makes at least 122 calls (2 * 61) unless an
      // open fails, so it opens its own client at n = 0 and again at n = 61.
      while (!done.load() || n < 2 * kRenewEvery) {
        if (n % kRenewEvery == 0 && own.Open(service_.get()) != oru::kResultOk) {
          failedOpens.fetch_add(1);
          break;
        }
        // Halving n gives each pair of calls the same URL, first through the reader's own client,
        // then through the shared one. For r = 3, n = 0 and 1 use entry 3, n = 2 and 3 use entry
        // 4, and n = 4 wraps to entry 0.
        const Expected& e = kUrls[(n / 2 + static_cast<std::uint64_t>(r)) % std::size(kUrls)];
        svc::IUrlCategorizer* categorizer = n % 2 ? sharedCategorizer : own.categorizer();
        const std::uint64_t before = commitSequence.load();
        const int expected = committed.load();
        const svc::UrlText url{e.url, std::char_traits<char>::length(e.url)};
        svc::Verdict verdict;
        const oru::result_t result = categorizer->CategorizeUrl(&url, &verdict);
        const std::uint64_t after = commitSequence.load();
        ++n;
        calls.fetch_add(1);
        if (result != oru::kResultOk) {
          failedCalls.fetch_add(1);
          continue;
        }
        const std::string text = VerdictSummary(verdict);
        const bool isA = text == e.from[0];
        const bool isB = text == e.from[1];
        if (!isA && !isB) unknownAnswers.fetch_add(1);
        // Judged only when no commit overlapped and A and B differ for this URL; unknown.example
        // reads the same from both and proves nothing. With expected 0, "- { 12(1) } { }" for
        // alpha.example is B's verdict and counts as stale. Prepares and rollbacks leave the
        // sequence even, so an answer from a merely prepared storage is caught too.
        if (before == after && before % 2 == 0 && isA != isB && (expected == 0 ? !isA : !isB)) {
          staleAnswers.fetch_add(1);
        }
      }
    });
  }

  int current = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Every round overlaps calls of every reader.
    const std::uint64_t seen = calls.load();
    while (calls.load() < seen + kReaders * 4) std::this_thread::yield();
    oru::IDataStorage* next = current == 0 ? storageB_ : storageA_;
    ASSERT_EQ(update_->PrepareUpdate(next), oru::kResultOk) << Errors();
    // Rounds 2, 5, 8 and so on roll back, giving 100 rollbacks and 200 commits; an even number of
    // switches ends on A.
    if (round % 3 == 2) {
      ASSERT_EQ(update_->RollbackUpdate(), oru::kResultOk);
    } else {
      commitSequence.fetch_add(1);
      ASSERT_EQ(update_->CommitUpdate(), oru::kResultOk);
      current = 1 - current;
      // Stored before the sequence turns even again; otherwise a reader could pair a stable
      // sequence with the old storage and count a false stale answer.
      committed.store(current);
      commitSequence.fetch_add(1);
    }
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  watchdog.Stop();

  EXPECT_GE(calls.load(), std::uint64_t{kReaders} * 2 * kRenewEvery);
  EXPECT_EQ(failedCalls.load(), 0u);
  EXPECT_EQ(failedOpens.load(), 0u);
  EXPECT_EQ(unknownAnswers.load(), 0u);
  EXPECT_EQ(staleAnswers.load(), 0u);
  EXPECT_EQ(StorageOf(shared), current == 0 ? "A" : "B");
  EXPECT_EQ(Errors(), "");
}

}  // namespace
}  // namespace rzk::test
