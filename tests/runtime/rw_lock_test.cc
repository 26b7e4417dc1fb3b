#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/exception/result_code_exception.h"
#include "runtime/system/sync/rw_lock.h"

namespace {

// Spins (yielding) until `done` holds; fails the test instead of hanging
// when it never does. The deadline only guards against a broken lock.
template <class Done>
bool SpinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class RwLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lock_.Init(), 0u);
    ASSERT_TRUE(lock_.initialised());
  }
  oru::RwLock lock_;
};

TEST_F(RwLockTest, ManyReadersHoldTheLockAtOnce) {
  constexpr int kReaders = 6;
  std::atomic<int> holding{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      oru::RwLockShared guard(lock_);
      holding.fetch_add(1);
      // Every reader stays until all of them hold the lock together.
      EXPECT_TRUE(SpinUntil([&] { return holding.load() == kReaders; }));
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(holding.load(), kReaders);
}

TEST_F(RwLockTest, WaitingWriterGoesBeforeLaterReaders) {
  std::mutex orderMutex;
  std::string order;
  auto record = [&](char who) {
    std::lock_guard<std::mutex> guard(orderMutex);
    order += who;
  };

  lock_.LockShared();
  std::thread writer([&] {
    oru::RwLockExclusive guard(lock_);
    record('W');
  });
  // While a reader holds the lock, a new read request fails only when a
  // writer waits: that is the preference itself.
  ASSERT_TRUE(SpinUntil([&] {
    if (!lock_.TryLockShared()) return true;
    lock_.Unlock();
    return false;
  }));
  std::atomic<bool> readerStarted{false};
  std::thread reader([&] {
    readerStarted.store(true);
    oru::RwLockShared guard(lock_);
    record('R');
  });
  ASSERT_TRUE(SpinUntil([&] { return readerStarted.load(); }));
  EXPECT_FALSE(lock_.TryLockShared());
  lock_.Unlock();
  writer.join();
  reader.join();
  EXPECT_EQ(order, "WR");
}

// glibc answers EDEADLK to a thread that requests again a lock it holds for
// writing; going on "as holding the lock" would run unguarded.
TEST_F(RwLockTest, RequestOfAHeldWriteLockThrowsInsteadOfRunningUnguarded) {
  lock_.LockExclusive();
  for (bool shared : {false, true}) {
    try {
      if (shared) {
        lock_.LockShared();
      } else {
        lock_.LockExclusive();
      }
      ADD_FAILURE() << "the request returned";
      lock_.Unlock();
    } catch (const oru::ResultCodeException& e) {
      EXPECT_EQ(e.GetResult(), 0x80060023u);  // EDEADLK, 35
      EXPECT_STREQ(e.file(), "lock_traits");
      EXPECT_EQ(e.line(), 59);
      EXPECT_NE(std::strstr(e.what(), "Expression failed"), nullptr) << e.what();
    }
  }
  lock_.Unlock();
  // Still usable afterwards.
  oru::RwLockExclusive guard(lock_);
}

TEST_F(RwLockTest, GuardReleasesWhenTheGuardedCodeThrows) {
  try {
    oru::RwLockExclusive guard(lock_);
    throw std::runtime_error("guarded");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(lock_.TryLockShared());
  lock_.Unlock();
}

TEST_F(RwLockTest, DestroyClearsTheFlag) {
  EXPECT_EQ(lock_.Destroy(), 0u);
  EXPECT_FALSE(lock_.initialised());
}

TEST(RwLock, UninitialisedLockIsNotDestroyed) {
  oru::RwLock lock;
  EXPECT_FALSE(lock.initialised());
}

}  // namespace
