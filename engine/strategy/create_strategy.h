// The one place where a session's strategy is made, by its options'
// strategy type: 2 the content strategy, any other the legacy strategy.
//
// Tests can install a factory of their own (a scripted fake strategy) in
// place of the real one; install it before sessions start and restore it
// after they close (the hook is read without a lock).

#ifndef RZK_ENGINE_STRATEGY_CREATE_STRATEGY_H_
#define RZK_ENGINE_STRATEGY_CREATE_STRATEGY_H_

#include <functional>

#include "engine/core/options.h"
#include "engine/storage/storage.h"
#include "engine/strategy/analysis_strategy.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

// The strategy for options->strategyType, owned by the caller; null when
// the type has no strategy in this build (the session answers 11). Throws
// what the strategy's construction throws.
TCXAnalysisStrategy* createStrategy(tcx_engine* engine, StorageList* storages,
                                    tcx_options* options, tcx_session_event_callback callback,
                                    void* context);

// Same arguments, same contract.
using StrategyFactory =
    std::function<TCXAnalysisStrategy*(tcx_engine*, StorageList*, tcx_options*,
                                       tcx_session_event_callback, void*)>;

// Replaces the factory (an empty one restores the real factory); answers the
// one it replaced.
StrategyFactory setStrategyFactoryForTesting(StrategyFactory factory);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_CREATE_STRATEGY_H_
