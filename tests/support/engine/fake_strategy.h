// A seam that runs sessions over a scripted fake strategy: while a
// ScopedFakeStrategy lives, every tcx_session_start makes a FakeStrategy
// that answers process calls from a script of results (then a default) and
// logs each call. The log, the counts and the script live in the scope, so
// they outlive the strategies.
//
// Not thread-safe: install, use and drop the scope on one thread.

#ifndef RZK_TESTS_SUPPORT_ENGINE_FAKE_STRATEGY_H_
#define RZK_TESTS_SUPPORT_ENGINE_FAKE_STRATEGY_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/strategy/analysis_strategy.h"
#include "engine/strategy/create_strategy.h"

namespace rzk::test {

struct ProcessCall {
  bool hasUrl = false;
  std::string url;
  int kind = 0;
  bool hasData = false;
  std::string data;
  std::uint32_t length = 0;
  int phase = 0;
  bool operator==(const ProcessCall& other) const;
};

// "url|-" kind phase length, for compact expectations.
std::string Describe(const ProcessCall& call);

struct FakeScript {
  std::deque<TCX_ERROR> results;  // answered in order, then defaultResult
  TCX_ERROR defaultResult = TCX_OK;
  TCX_ERROR initResult = TCX_OK;
  bool throwOnCreate = false;  // the factory throws std::bad_alloc
  bool makeNothing = false;    // the factory answers null

  std::vector<ProcessCall> calls;
  int created = 0;
  int destroyed = 0;
  tcx_options* lastOptions = nullptr;
  tarnex::tcx::StorageList* lastStorages = nullptr;
};

class FakeStrategy final : public tarnex::tcx::TCXAnalysisStrategy {
 public:
  FakeStrategy(FakeScript* script, tcx_engine* engine, tarnex::tcx::StorageList* storages,
               tcx_options* options, tcx_session_event_callback callback, void* context);
  ~FakeStrategy() override;

  TCX_ERROR process(const char* url, int kind, const void* data, std::uint32_t length, int phase,
                    std::uint32_t* verdict, tarnex::tcx::PropertyList* results) override;
  TCX_ERROR init() override { return script_->initResult; }

 private:
  FakeScript* script_;
};

class ScopedFakeStrategy {
 public:
  ScopedFakeStrategy();
  ~ScopedFakeStrategy();
  ScopedFakeStrategy(const ScopedFakeStrategy&) = delete;
  ScopedFakeStrategy& operator=(const ScopedFakeStrategy&) = delete;

  FakeScript& script() { return script_; }
  FakeScript* operator->() { return &script_; }

 private:
  FakeScript script_;
  tarnex::tcx::StrategyFactory previous_;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_FAKE_STRATEGY_H_
