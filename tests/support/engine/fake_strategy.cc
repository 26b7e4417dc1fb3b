/*
 * Replaces the strategy factory for the life of a scope, so that new sessions get a strategy
 * driven by a shared script. Each strategy holds a pointer to that script, logs its calls there
 * and takes its results from it. The strategies must therefore be gone before the scope ends.
 */
#include "tests/support/engine/fake_strategy.h"

#include <new>

namespace rzk::test {

bool ProcessCall::operator==(const ProcessCall& other) const {
  return hasUrl == other.hasUrl && url == other.url && kind == other.kind &&
         hasData == other.hasData && data == other.data && length == other.length &&
         phase == other.phase;
}

std::string Describe(const ProcessCall& call) {
  // A null URL prints as "-", so kind 2, phase 1 and length 10 without a URL give "- 2 1 10". The
  // data is left out.
  return (call.hasUrl ? call.url : std::string("-")) + " " + std::to_string(call.kind) + " " +
         std::to_string(call.phase) + " " + std::to_string(call.length);
}

FakeStrategy::FakeStrategy(FakeScript* script, tcx_engine* engine,
                           tarnex::tcx::StorageList* storages, tcx_options* options,
                           tcx_session_event_callback callback, void* context)
    : TCXAnalysisStrategy(engine, storages, options, callback, context, "fake strategy"),
      script_(script) {
  ++script_->created;
  script_->lastOptions = options;
  script_->lastStorages = storages;
}

FakeStrategy::~FakeStrategy() { ++script_->destroyed; }

TCX_ERROR FakeStrategy::process(const char* url, int kind, const void* data,
                                std::uint32_t length, int phase, std::uint32_t* verdict,
                                tarnex::tcx::PropertyList*) {
  // The verdict is written on every call, even when the scripted result is a failure.
  if (verdict != nullptr) *verdict = 5;
  ProcessCall call;
  // The flags keep a null pointer distinct from an empty string. The length is logged as passed,
  // even when data is null.
  call.hasUrl = url != nullptr;
  if (url != nullptr) call.url = url;
  call.kind = kind;
  call.hasData = data != nullptr;
  if (data != nullptr) call.data.assign(static_cast<const char*>(data), length);
  call.length = length;
  call.phase = phase;
  script_->calls.push_back(call);
  // Each call uses up one scripted result. With two queued, the third call gets the default.
  if (script_->results.empty()) return script_->defaultResult;
  const TCX_ERROR result = script_->results.front();
  script_->results.pop_front();
  return result;
}

ScopedFakeStrategy::ScopedFakeStrategy() {
  FakeScript* script = &script_;
  // The factory captures the script's address, which stays fixed because the scope cannot be
  // copied. The former factory is kept so the destructor can put it back; nested scopes must end
  // in reverse order.
  previous_ = tarnex::tcx::setStrategyFactoryForTesting(
      [script](tcx_engine* engine, tarnex::tcx::StorageList* storages, tcx_options* options,
               tcx_session_event_callback callback,
               void* context) -> tarnex::tcx::TCXAnalysisStrategy* {
        if (script->throwOnCreate) throw std::bad_alloc();
        if (script->makeNothing) return nullptr;
        return new FakeStrategy(script, engine, storages, options, callback, context);
      });
}

ScopedFakeStrategy::~ScopedFakeStrategy() {
  tarnex::tcx::setStrategyFactoryForTesting(std::move(previous_));
}

}  // namespace rzk::test
