// What the storages of the update tests answer, and helpers of the tests
// that load librzk_engine.so: the verdict as text and a watchdog.

#ifndef RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_
#define RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "service/verdict.h"

namespace rzk::test {

// The verdict as "white? {category(kind)...} {...}" ("-" when not white).
inline std::string Text(const tn::web_content_categorizer_engine::Verdict& verdict) {
  std::string text = verdict.whitelisted ? "white" : "-";
  for (const auto* list : {&verdict.conclusiveCategories, &verdict.possibleCategories}) {
    text += " {";
    for (const auto& item : *list) {
      text += " " + std::to_string(item.category) + "(" + std::to_string(item.kind) + ")";
    }
    text += " }";
  }
  return text;
}

// One URL and its verdict from each storage (storage_a.txt, _b, _c).
struct Expected {
  const char* url;
  const char* from[3];
};
inline constexpr Expected kUrls[] = {
    {"http://alpha.example/", {"- { 11(1) } { }", "- { 12(1) } { }", "- { 16(1) } { }"}},
    {"http://beta.example/page", {"- { 13(1) } { }", "- { 14(1) } { }", "- { 17(1) } { }"}},
    {"http://www.gamma.example/", {"white { } { }", "- { 15(1) } { }", "- { } { }"}},
    {"http://gamma.example/", {"white { } { }", "- { 15(1) } { }", "- { } { }"}},
    {"http://unknown.example/", {"- { } { }", "- { } { }", "- { } { }"}},
};

// The storage (0, 1, 2) whose answer `text` is for `expected`, or -1; -2
// when more than one storage answers so.
inline int StorageAnswering(const Expected& expected, const std::string& text) {
  int found = -1;
  for (int s = 0; s < 3; ++s) {
    if (text == expected.from[s]) found = found == -1 ? s : -2;
  }
  return found;
}

// Aborts the process unless Stop() comes within `limit`.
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

#endif  // RZK_TESTS_SERVICE_UPDATABLE_DLOPEN_STORAGES_H_
