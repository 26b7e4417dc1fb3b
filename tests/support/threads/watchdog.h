// rzk::test::Watchdog: aborts the process unless Stop() (or destruction)
// comes within a time limit, so that a stress test that deadlocks fails
// with a message instead of hanging the run.
//
//   Watchdog watchdog(std::chrono::seconds(240));
//   ... threads ...
//   watchdog.Stop();
//
// The watchdog owns one thread, joined by Stop. Thread safety: the owner
// calls Stop (more than once is fine); the limit runs on its own thread.

#ifndef RZK_TESTS_SUPPORT_THREADS_WATCHDOG_H_
#define RZK_TESTS_SUPPORT_THREADS_WATCHDOG_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace rzk::test {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!changed_.wait_for(lock, limit, [this] { return stopped_; })) {
            std::fprintf(stderr, "watchdog: no end after %lld s, deadlock?\n",
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() { Stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_THREADS_WATCHDOG_H_
