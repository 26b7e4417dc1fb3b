// Storage updates under load: readers categorize through their own and one
// shared categorizer (and make new ones as they go) while an updater
// prepares and commits or rolls back updates between two storages whose
// answers differ. A watchdog aborts the run if it stops making progress.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/result/result_codes.h"
#include "tests/service/updatable/service_fixture.h"
#include "tests/support/threads/watchdog.h"

namespace rzk::test::updatable {
namespace {

using app_core::service_manager::IStorageUpdateDelegate;

class UpdateStressTest : public ServiceFixture {};

TEST_F(UpdateStressTest, EveryCallAnswersFromExactlyOneStorageAndCommitsAreSeen) {
  constexpr int kReaders = 8;
  constexpr int kRounds = 300;
  constexpr int kRenewEvery = 97;  // calls between new own categorizers

  Watchdog watchdog(std::chrono::seconds(240));
  svc::IWebContentCategorizer* service = Create(&storageA_);
  IStorageUpdateDelegate* update = Delegate(service);
  svc::IUrlCategorizer* shared = NewCategorizer(service);
  ASSERT_NE(shared, nullptr);

  // Even: no commit running; odd: a commit is under way.
  std::atomic<std::uint64_t> commitSequence{0};
  std::atomic<std::uint32_t> committedTag{1};
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> calls{0}, failedCalls{0}, unknownAnswers{0}, staleAnswers{0},
      failedCreations{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      svc::IUrlCategorizer* own = nullptr;
      std::uint64_t n = 0;
      while (!done.load() || n < 2 * kRenewEvery) {
        if (own == nullptr || n % kRenewEvery == 0) {
          if (own != nullptr) own->Release();
          svc::IUrlCategorizerFactory* factory = nullptr;
          own = nullptr;
          if (service->GetUrlCategorizerFactory(&factory) != oru::kResultOk ||
              factory->CreateUrlCategorizer(&own) != oru::kResultOk) {
            failedCreations.fetch_add(1);
          }
          if (factory != nullptr) factory->Release();
          if (own == nullptr) break;
        }
        svc::IUrlCategorizer* categorizer = (n + static_cast<std::uint64_t>(r)) % 2 ? shared : own;
        const std::uint64_t before = commitSequence.load();
        const std::uint32_t expected = committedTag.load();
        svc::Verdict verdict;
        const svc::UrlText url{"http://example.com/", 19};
        const oru::result_t result = categorizer->CategorizeUrl(&url, &verdict);
        const std::uint64_t after = commitSequence.load();
        ++n;
        calls.fetch_add(1);
        if (result != oru::kResultOk) {
          failedCalls.fetch_add(1);
          continue;
        }
        if (verdict.conclusiveCategories.size() != 1 || !verdict.possibleCategories.empty()) {
          unknownAnswers.fetch_add(1);
          continue;
        }
        const std::uint32_t tag = verdict.conclusiveCategories[0].category;
        if (tag != 1 && tag != 2) unknownAnswers.fetch_add(1);
        // No commit overlapped the call: the answer is the committed one.
        if (before == after && before % 2 == 0 && tag != expected) staleAnswers.fetch_add(1);
      }
      if (own != nullptr) own->Release();
    });
  }

  std::uint32_t current = 1;
  for (int round = 0; round < kRounds; ++round) {
    // Every round overlaps calls of every reader.
    const std::uint64_t seen = calls.load();
    while (calls.load() < seen + kReaders * 4) std::this_thread::yield();
    FakeStorage& next = current == 1 ? storageB_ : storageA_;
    FakeStorage& other = current == 1 ? storageA_ : storageB_;
    if (round % 5 == 4) {
      // A prepare replaced by a second one before the commit.
      ASSERT_EQ(update->PrepareUpdate(&other), oru::kResultOk);
    }
    ASSERT_EQ(update->PrepareUpdate(&next), oru::kResultOk);
    if (round % 3 == 2) {
      ASSERT_EQ(update->RollbackUpdate(), oru::kResultOk);
    } else {
      commitSequence.fetch_add(1);
      ASSERT_EQ(update->CommitUpdate(), oru::kResultOk);
      current = next.behaviour.tag;
      committedTag.store(current);
      commitSequence.fetch_add(1);
    }
    std::this_thread::yield();
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  watchdog.Stop();

  EXPECT_GE(calls.load(), static_cast<std::uint64_t>(kReaders) * 2 * kRenewEvery);
  EXPECT_EQ(failedCalls.load(), 0u);
  EXPECT_EQ(failedCreations.load(), 0u);
  EXPECT_EQ(unknownAnswers.load(), 0u);
  EXPECT_EQ(staleAnswers.load(), 0u);
  EXPECT_EQ(TagOf(shared), current);
  shared->Release();
  service->Release();
}

}  // namespace
}  // namespace rzk::test::updatable
