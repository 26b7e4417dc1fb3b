/*
 * Picks and builds a session's strategy. An installed test factory comes first; without one, the
 * strategy type in the options decides.
 */
#include "engine/strategy/create_strategy.h"

#include <utility>

#include "engine/strategy/cat_strategy.h"
#include "engine/strategy/legacy_cat_strategy.h"

namespace tarnex::tcx {
namespace {

// The static is built empty on first use, so the hook does not depend on the initialization order
// of other files.
StrategyFactory& TestFactory() {
  static StrategyFactory factory;
  return factory;
}

}  // namespace

TCXAnalysisStrategy* createStrategy(tcx_engine* engine, StorageList* storages,
                                    tcx_options* options, tcx_session_event_callback callback,
                                    void* context) {
  // An empty std::function tests false and falls through to the real choice, which reads options
  // and so needs it non-null.
  if (const StrategyFactory& factory = TestFactory()) {
    return factory(engine, storages, options, callback, context);
  }
  if (options->strategyType == TCX_STRATEGY_CAT) {
    return new CATStrategy(engine, storages, options, callback, context,
                           "categorization strategy");
  }
  return new LegacyCatStrategy(engine, storages, options, callback, context,
                               "legacy categorization strategy");
}

StrategyFactory setStrategyFactoryForTesting(StrategyFactory factory) {
  return std::exchange(TestFactory(), std::move(factory));
}

}  // namespace tarnex::tcx
