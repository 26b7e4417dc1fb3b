// Under load, through dlopen: eight threads categorize through their own and
// one shared categorizer while another thread prepares updates between two
// storages whose answers differ and commits or rolls them back, for a fixed
// number of rounds. Every call answers 0, every verdict is one storage's,
// a call that starts after a commit and sees no later one answers from the
// committed storage, and a watchdog turns a deadlock into a failure.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/storage_update_delegate.h"
#include "tests/service/host/service_fixture.h"
#include "tests/support/threads/watchdog.h"

namespace {

using app_core::service_manager::IStorageUpdateDelegate;
using rzk::host::Ref;
using rzk::host::UrlClient;
using rzk::host::testing::BuildImage;
using rzk::host::testing::ImageEntry;
using rzk::host::testing::ServiceFixture;
using tn::web_content_categorizer_engine::IUrlCategorizer;
using tn::web_content_categorizer_engine::UrlText;
using tn::web_content_categorizer_engine::Verdict;

constexpr int kWorkers = 8;
constexpr int kRounds = 40;
constexpr auto kWatchdogLimit = std::chrono::seconds(240);

// The one category of the single conclusive item, or -1.
int OnlyCategory(const Verdict& verdict) {
  if (verdict.whitelisted != 0 || verdict.conclusiveCategories.size() != 1 ||
      !verdict.possibleCategories.empty()) {
    return -1;
  }
  return static_cast<int>(verdict.conclusiveCategories[0].category);
}

class ServiceStressTest : public ServiceFixture {};

TEST_F(ServiceStressTest, CategorizeWhileUpdating) {
  rzk::host::FolderDataStorage* storages[2] = {
      &ImageStorage("a", BuildImage({{ImageEntry::kHost, "switch.example", {{21, 100}}}})),
      &ImageStorage("b", BuildImage({{ImageEntry::kHost, "switch.example", {{22, 100}}}})),
  };
  const int categoryOf[2] = {21, 22};
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(storages[0], &service), 0u);
  Ref<IStorageUpdateDelegate> update;
  ASSERT_EQ(Ref<IStorageUpdateDelegate>::Query(service.get(), &update), 0u);
  UrlClient shared;
  ASSERT_EQ(shared.Open(service.get()), 0u);

  // A sequence that is odd while CommitUpdate runs: at an even value s the
  // storage (s / 2) % 2 answers.
  std::atomic<int> sequence{0};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> calls{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<std::uint64_t> stale{0};
  rzk::test::Watchdog watchdog(kWatchdogLimit);

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      UrlClient own;
      if (own.Open(service.get()) != 0) {
        failures.fetch_add(1);
        return;
      }
      const std::string url = "http://switch.example/page" + std::to_string(w);
      const UrlText text{url.c_str(), url.size()};
      for (std::uint64_t i = 0; !stop.load() || i < 50; ++i) {
        IUrlCategorizer* categorizer = i % 3 == 0 ? shared.categorizer() : own.categorizer();
        const int before = sequence.load();
        Verdict verdict;
        const oru::result_t result = categorizer->CategorizeUrl(&text, &verdict);
        const int after = sequence.load();
        calls.fetch_add(1);
        if (result != 0) {
          failures.fetch_add(1);
          continue;
        }
        const int category = OnlyCategory(verdict);
        if (category != categoryOf[0] && category != categoryOf[1]) wrong.fetch_add(1);
        // No commit ran during the call: the committed storage answers.
        if (before % 2 == 0 && before == after && category != categoryOf[before / 2 % 2]) {
          stale.fetch_add(1);
        }
      }
    });
  }

  std::uint64_t commits = 0;
  std::uint64_t updateFailures = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int next = (sequence.load() / 2 + 1) % 2;
    if (update->PrepareUpdate(storages[next]) != 0) ++updateFailures;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (round % 3 == 2) {
      if (update->RollbackUpdate() != 0) ++updateFailures;
    } else {
      sequence.fetch_add(1);
      if (update->CommitUpdate() != 0) ++updateFailures;
      sequence.fetch_add(1);
      ++commits;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop.store(true);
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(updateFailures, 0u);
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(stale.load(), 0u);
  EXPECT_GT(commits, 0u);
  EXPECT_GE(calls.load(), static_cast<std::uint64_t>(kWorkers) * 50);
  // The last commit holds.
  Verdict verdict;
  const std::string url = "http://switch.example/";
  const UrlText text{url.c_str(), url.size()};
  ASSERT_EQ(shared.categorizer()->CategorizeUrl(&text, &verdict), 0u);
  EXPECT_EQ(OnlyCategory(verdict), categoryOf[sequence.load() / 2 % 2]);
}

}  // namespace
