// Hot updates between copies of librzk_engine.so, each loaded with dlopen
// and reached through its exports only: three generations, the older
// instances redirecting to the newest, readers on the oldest throughout,
// and the instances released in random order while commits run. At the end
// every copy may be unloaded and every host reference is back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/service_update_transaction.h"
#include "runtime/result/result_codes.h"
#include "service/url_categorizer.h"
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
using rzk::host::Ref;

// Indexes into the storages double as generation numbers: 0, 1 and 2 answer as A, B and C.
class DlopenHotUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storages_[0] = &host_.AddStorage(RZK_STORAGE_A);
    storages_[1] = &host_.AddStorage(RZK_STORAGE_B);
    storages_[2] = &host_.AddStorage(RZK_STORAGE_C);
  }

  void TearDown() override {
    // Runs while the host is still alive but after the test body, which therefore has to have
    // released its services and closed its clients by then.
    EXPECT_TRUE(host_.Unbalanced().empty()) << ::testing::PrintToString(host_.Unbalanced());
  }

  // A new module copy and its service over storage `s`, taking over from
  // `previous` (may be null); null on failure.
  oru::IObject* NewGeneration(int s, oru::IObject* previous, host::ModuleInstance** module) {
    // The caller gets one reference to the service and has to release it. The checks are EXPECT_
    // because ASSERT_ works only in functions that return void.
    std::string error;
    *module = host_.LoadModule(RZK_MODULE_PATH, &error);
    EXPECT_NE(*module, nullptr) << error;
    if (*module == nullptr) return nullptr;
    oru::IObject* service = nullptr;
    EXPECT_EQ(host_.CreateService(**module, storages_[s], previous, &service), oru::kResultOk);
    return service;
  }

  // The transaction is an interface of the new service itself. Creating a service over a
  // predecessor redirects nothing yet; this call does.
  static void Commit(oru::IObject* service) {
    Ref<oru::IServiceUpdateTransaction> transaction;
    // A failure here returns from Commit only, and the calling test goes on.
    ASSERT_EQ(Ref<oru::IServiceUpdateTransaction>::Query(service, &transaction), oru::kResultOk);
    transaction->Commit();
  }

  std::vector<std::string> TextsAt(std::uint32_t level) const { return tracer_.TextsAt(level); }

  // Declared before the host, which holds a pointer to it, so that it is destroyed after the host.
  RecordingTracer tracer_;
  host::Host host_{&tracer_};
  oru::IDataStorage* storages_[3] = {};
};

TEST_F(DlopenHotUpdateTest, ThreeGenerationsRedirectToTheNewest) {
  host::ModuleInstance* modules[3] = {};
  oru::IObject* first = NewGeneration(0, nullptr, &modules[0]);
  ASSERT_NE(first, nullptr);
  host::UrlClient oldest;
  ASSERT_EQ(oldest.Open(first), oru::kResultOk);
  EXPECT_EQ(StorageOf(oldest.categorizer()), "A");

  oru::IObject* second = NewGeneration(1, first, &modules[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(StorageOf(oldest.categorizer()), "A") << "before the commit";
  Commit(second);
  EXPECT_EQ(StorageOf(oldest.categorizer()), "B");
  // Drops what start-up and the commit traced, so that details[0] below belongs to the one call
  // that follows.
  tracer_.Clear();
  svc::Verdict verdict;
  const svc::UrlText url{"http://alpha.example/", 21};
  ASSERT_EQ(oldest.categorizer()->CategorizeUrl(&url, &verdict), oru::kResultOk);
  const std::vector<std::string> details = TextsAt(800);
  ASSERT_FALSE(details.empty());
  // A starts-with test: rfind at position 0 can match only there. The rest of the text is an
  // address, which differs from run to run.
  EXPECT_EQ(details[0].rfind("CategorizeUrl: Redirecting to a newer instance (0x", 0), 0u)
      << details[0];

  // The third generation is told of the second only, yet a categorizer made from the first has to
  // reach C as well.
  oru::IObject* third = NewGeneration(2, second, &modules[2]);
  ASSERT_NE(third, nullptr);
  Commit(third);
  EXPECT_EQ(StorageOf(oldest.categorizer()), "C");
  host::UrlClient middle;
  ASSERT_EQ(middle.Open(second), oru::kResultOk);
  EXPECT_EQ(StorageOf(middle.categorizer()), "C");
  host::UrlClient newest;
  ASSERT_EQ(newest.Open(third), oru::kResultOk);
  EXPECT_EQ(StorageOf(newest.categorizer()), "C");
  EXPECT_TRUE(TextsAt(300).empty()) << ::testing::PrintToString(TextsAt(300));

  // Categorizers hold on to their instances, so the clients close before any module is asked
  // whether it can be unloaded.
  oldest.Close();
  middle.Close();
  newest.Close();
  // Newer instances must not keep an older one alive: this release alone frees the first module,
  // while the other two stay held by the references this test still has.
  first->Release();
  EXPECT_EQ(modules[0]->CanUnloadModule(), oru::kResultOk) << "nothing holds the oldest";
  EXPECT_EQ(modules[1]->CanUnloadModule(), oru::kResultFalse);
  EXPECT_EQ(modules[2]->CanUnloadModule(), oru::kResultFalse);
  second->Release();
  EXPECT_EQ(modules[0]->CanUnloadModule(), oru::kResultOk);
  EXPECT_EQ(modules[1]->CanUnloadModule(), oru::kResultOk);
  third->Release();
  for (host::ModuleInstance* module : modules) {
    EXPECT_EQ(module->CanUnloadModule(), oru::kResultOk);
  }
}

// Readers work through categorizers of the first instance while two commits move the answers from
// A to B to C. A sequence number tells each reader whether its call overlapped a commit; only
// calls that did not are held to one storage, the others may answer from either side.
TEST_F(DlopenHotUpdateTest, UnderLoadEveryAnswerComesFromTheNewestAfterEachCommit) {
  constexpr int kRounds = 3;
  constexpr int kReaders = 8;
  constexpr std::uint64_t kRenewEvery = 41;
  // Keeps the level 800 redirect texts, which redirected calls produce, out of the record, but
  // lets level 300 in, which has to be empty at the end of each round.
  tracer_.TraceUpTo(300);
  Watchdog watchdog(std::chrono::seconds(280));
  // A fixed seed, so each run goes through the same release orders.
  std::mt19937 random(14);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    host::ModuleInstance* modules[3] = {};
    oru::IObject* services[3] = {};
    services[0] = NewGeneration(0, nullptr, &modules[0]);
    ASSERT_NE(services[0], nullptr);
    host::UrlClient shared;
    ASSERT_EQ(shared.Open(services[0]), oru::kResultOk);
    // The readers' own reference to the oldest instance, which they keep
    // making categorizers from while the host's reference goes.
    Ref<oru::IObject> oldest(services[0]);
    // The Ref took over the reference from creation without adding one. This second reference is
    // the host's, released through services[0]; the Ref's own goes with oldest.reset().
    oldest->AddRef();

    std::atomic<std::uint64_t> commitSequence{0};  // odd while a commit runs
    // Written only while the sequence is odd, so a reader that sees the same even number before
    // and after its call also read a settled value here.
    std::atomic<int> newest{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> calls{0}, failedCalls{0}, unknownAnswers{0}, staleAnswers{0},
        failedOpens{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        host::UrlClient own;
        std::uint64_t n = 0;
        // At least 82 calls even if the round is over early, so each reader opens its own client
        // at n = 0 and again at n = 41.
        while (!done.load() || n < 2 * kRenewEvery) {
          if (n % kRenewEvery == 0 && own.Open(oldest.get()) != oru::kResultOk) {
            failedOpens.fetch_add(1);
            break;
          }
          // Halving n makes an own and a shared call in a row ask for the same URL, and r spreads
          // the readers: reader 3 uses entry 5, modulo the table size, at n = 4 and n = 5.
          const Expected& e = kUrls[(n / 2 + static_cast<std::uint64_t>(r)) % std::size(kUrls)];
          svc::IUrlCategorizer* categorizer = n % 2 ? shared.categorizer() : own.categorizer();
          // The order matters: sequence, expected generation, call, sequence again. Reading the
          // expected generation outside this bracket could pair it with the wrong commit and
          // report false stale answers.
          const std::uint64_t before = commitSequence.load();
          const int expected = newest.load();
          const svc::UrlText url{e.url, std::char_traits<char>::length(e.url)};
          svc::Verdict verdict;
          const oru::result_t result = categorizer->CategorizeUrl(&url, &verdict);
          const std::uint64_t after = commitSequence.load();
          // Counted before the result is looked at, so failing calls still advance the loop and
          // the waits on `calls` in the main thread.
          ++n;
          calls.fetch_add(1);
          if (result != oru::kResultOk) {
            failedCalls.fetch_add(1);
            continue;
          }
          const std::string text = VerdictSummary(verdict);
          const int storage = StorageAnswering(e, text);
          // An answer that fits none of the storages is wrong at any time, even during a commit.
          if (storage == -1) unknownAnswers.fetch_add(1);
          // With 2 before and after and newest at 1, the first commit is done and no other has
          // begun, so the text must be B's.
          if (before == after && before % 2 == 0 && text != e.from[expected]) {
            staleAnswers.fetch_add(1);
          }
        }
      });
    }

    // The host's references to the older instances go in random order,
    // one of them while the last commit runs.
    std::vector<int> order{0, 1};
    std::shuffle(order.begin(), order.end(), random);
    std::thread concurrentRelease;
    for (int g = 1; g < 3; ++g) {
      // Waits for 64 further calls, so that the readers really use the current generation before
      // the next one is made.
      const std::uint64_t seen = calls.load();
      while (calls.load() < seen + kReaders * 8) std::this_thread::yield();
      services[g] = NewGeneration(g, services[g - 1], &modules[g]);
      ASSERT_NE(services[g], nullptr);
      // Only now can either older reference go: creating the third generation needed services[1]
      // as its predecessor. The slot is cleared so that the pointer is not used or released again.
      if (g == 2) {
        oru::IObject* early = services[order[0]];
        services[order[0]] = nullptr;
        concurrentRelease = std::thread([early] { early->Release(); });
      }
      // Odd from here until the second increment. `newest` changes in between, after the commit
      // has returned, so an even number always goes with a finished commit and its generation.
      commitSequence.fetch_add(1);
      Commit(services[g]);
      newest.store(g);
      commitSequence.fetch_add(1);
    }
    concurrentRelease.join();
    {
      // Another 64 calls with one older reference gone, before the other one follows under the
      // same load.
      const std::uint64_t seen = calls.load();
      while (calls.load() < seen + kReaders * 8) std::this_thread::yield();
    }
    if (services[order[1]] != nullptr) {
      services[order[1]]->Release();
      services[order[1]] = nullptr;
    }
    // The readers open clients from `oldest` until they end, so they are joined before that
    // reference is dropped. Their own clients close as their functions return.
    done.store(true);
    for (std::thread& reader : readers) reader.join();
    oldest.reset();

    EXPECT_EQ(failedCalls.load(), 0u);
    EXPECT_EQ(failedOpens.load(), 0u);
    EXPECT_EQ(unknownAnswers.load(), 0u);
    EXPECT_EQ(staleAnswers.load(), 0u);
    // The shared categorizer was made from the first instance, to which the test no longer holds a
    // reference, and still has to answer from C.
    EXPECT_EQ(StorageOf(shared.categorizer()), "C");
    // The last holders go here, the shared client and then the newest service; only after both may
    // all three modules report that they can be unloaded.
    shared.Close();
    services[2]->Release();
    for (host::ModuleInstance* module : modules) {
      EXPECT_EQ(module->CanUnloadModule(), oru::kResultOk);
    }
    EXPECT_TRUE(TextsAt(300).empty()) << ::testing::PrintToString(TextsAt(300));
  }
  watchdog.Stop();
}

}  // namespace
}  // namespace rzk::test
