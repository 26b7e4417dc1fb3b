// Hot updates under load: readers categorize through categorizers of the
// oldest instance (and make new ones from it) while an updater creates
// generation after generation, each taking over from the one before, and a
// releaser drops the host's references to older instances in random order
// while the commits run. Every answer is some generation's; a call that no
// commit overlapped answers from the newest. A watchdog aborts a hang.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "runtime/host/service_update_transaction.h"
#include "runtime/result/result_codes.h"
#include "tests/service/updatable/service_fixture.h"
#include "tests/support/threads/watchdog.h"

namespace rzk::test::updatable {
namespace {

class HotUpdateStressTest : public ServiceFixture {};

TEST_F(HotUpdateStressTest, ReadersOnTheOldestInstanceFollowEveryGeneration) {
  constexpr int kReaders = 8;
  constexpr int kGenerations = 40;
  constexpr std::uint64_t kRenewEvery = 53;

  Watchdog watchdog(std::chrono::seconds(240));
  std::deque<FakeStorage> storages;
  storages.emplace_back(1);
  svc::IWebContentCategorizer* oldest = Create(&storages.back());
  svc::IUrlCategorizer* shared = NewCategorizer(oldest);
  ASSERT_NE(shared, nullptr);

  std::atomic<std::uint64_t> commitSequence{0};  // odd while a commit runs
  std::atomic<std::uint32_t> newestTag{1};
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
          own = NewCategorizer(oldest);
          if (own == nullptr) {
            failedCreations.fetch_add(1);
            break;
          }
        }
        svc::IUrlCategorizer* categorizer = (n + static_cast<std::uint64_t>(r)) % 2 ? shared : own;
        const std::uint64_t before = commitSequence.load();
        const std::uint32_t expected = newestTag.load();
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
        if (verdict.conclusiveCategories.size() != 1) {
          unknownAnswers.fetch_add(1);
          continue;
        }
        const std::uint32_t tag = verdict.conclusiveCategories[0].category;
        if (tag < 1 || tag > kGenerations + 1) unknownAnswers.fetch_add(1);
        if (before == after && before % 2 == 0 && tag != expected) staleAnswers.fetch_add(1);
      }
      if (own != nullptr) own->Release();
    });
  }

  // Older instances whose host reference may go, released in random order
  // by their own thread while the commits run.
  std::mutex releasableMutex;
  std::vector<svc::IWebContentCategorizer*> releasable;
  std::atomic<bool> updaterDone{false};
  std::thread releaser([&] {
    std::mt19937 random(20261226);
    for (;;) {
      svc::IWebContentCategorizer* instance = nullptr;
      {
        std::lock_guard<std::mutex> lock(releasableMutex);
        if (!releasable.empty()) {
          const std::size_t i = random() % releasable.size();
          instance = releasable[i];
          releasable.erase(releasable.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if (instance != nullptr) {
        instance->Release();
      } else if (updaterDone.load()) {
        return;
      } else {
        std::this_thread::yield();
      }
    }
  });

  svc::IWebContentCategorizer* previous = oldest;
  for (int generation = 2; generation <= kGenerations + 1; ++generation) {
    const std::uint64_t seen = calls.load();
    while (calls.load() < seen + kReaders * 4) std::this_thread::yield();
    storages.emplace_back(static_cast<std::uint32_t>(generation));
    svc::IWebContentCategorizer* next = Create(&storages.back(), previous);
    void* face = nullptr;
    ASSERT_EQ(next->QueryInterface(oru::IServiceUpdateTransaction::kIid, &face), oru::kResultOk);
    commitSequence.fetch_add(1);
    static_cast<oru::IServiceUpdateTransaction*>(face)->Commit();
    newestTag.store(static_cast<std::uint32_t>(generation));
    commitSequence.fetch_add(1);
    static_cast<oru::IServiceUpdateTransaction*>(face)->Release();
    if (previous != oldest) {
      std::lock_guard<std::mutex> lock(releasableMutex);
      releasable.push_back(previous);
    }
    previous = next;
  }
  updaterDone.store(true);
  releaser.join();
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  watchdog.Stop();

  EXPECT_EQ(failedCalls.load(), 0u);
  EXPECT_EQ(failedCreations.load(), 0u);
  EXPECT_EQ(unknownAnswers.load(), 0u);
  EXPECT_EQ(staleAnswers.load(), 0u);
  EXPECT_EQ(TagOf(shared), kGenerations + 1);
  EXPECT_TRUE(TextsAt(300).empty()) << ::testing::PrintToString(TextsAt(300));
  EXPECT_EQ(static_cast<svc::UpdatableWebContentCategorizer*>(previous)->PreviousInstances().size(),
            1u)
      << "only the oldest instance is still alive to follow the newest";

  shared->Release();
  oldest->Release();
  previous->Release();
  for (const FakeStorage& storage : storages) EXPECT_EQ(storage.RefCount(), 1u);
}

// Hot updates that overlap: the middle instance is committed twice at once
// while the newest one is committed over it. No deadlock (the watchdog), the
// previous instance is handed over once, and everything ends on the newest.
TEST_F(HotUpdateStressTest, OverlappingCommitsEndOnTheNewest) {
  constexpr int kRounds = 40;
  Watchdog watchdog(std::chrono::seconds(120));
  FakeStorage storageC(3);
  auto commit = [](svc::IWebContentCategorizer* instance) {
    void* face = nullptr;
    if (instance->QueryInterface(oru::IServiceUpdateTransaction::kIid, &face) != oru::kResultOk) {
      return;
    }
    static_cast<oru::IServiceUpdateTransaction*>(face)->Commit();
    static_cast<oru::IServiceUpdateTransaction*>(face)->Release();
  };
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    svc::IWebContentCategorizer* oldest = Create(&storageA_);
    svc::IUrlCategorizer* categorizer = NewCategorizer(oldest);
    svc::IWebContentCategorizer* middle = Create(&storageB_, oldest);
    svc::IWebContentCategorizer* newest = Create(&storageC, middle);
    std::atomic<int> ready{0};
    auto start = [&] {
      ready.fetch_add(1);
      while (ready.load() < 3) std::this_thread::yield();
    };
    std::thread first([&] { start(); commit(middle); });
    std::thread second([&] { start(); commit(middle); });
    std::thread third([&] { start(); commit(newest); });
    first.join();
    second.join();
    third.join();

    EXPECT_EQ(TagOf(categorizer), 3);
    EXPECT_EQ(TagOfNew(oldest), 3);
    EXPECT_EQ(TagOfNew(middle), 3);
    categorizer->Release();
    oldest->Release();
    middle->Release();
    newest->Release();
  }
  watchdog.Stop();
  EXPECT_EQ(storageC.RefCount(), 1u);
}

}  // namespace
}  // namespace rzk::test::updatable
