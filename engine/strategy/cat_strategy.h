// CATStrategy ("categorization strategy"): the strategy of sessions of
// strategy type TCX_STRATEGY_CAT. Completes ExtendableStrategy: owns the Lua
// state in which all of the session's scripts run (made over the first
// script database of the session), registers the extendable detector and
// the CAT analyser, runs the URL pass (the environment script) for URL
// calls and hands content calls to processContent.
//
// process: a URL call (kind 0) runs the URL pass in phases CHUNK_NONE and
// CHUNK_FIRST and answers 1 (content wanted), or the pass's result at
// research level 1 or lower; a content call (kind 1) answers processContent,
// or 1 at research level 1 or lower; any other kind -1.
//
// Ownership: owns its Lua state (closed by the destructor) and components;
// the storages, options and the callback's context belong to the session.
// Thread safety: one session's caller thread; no locks.
// Exceptions: see ExtendableStrategy; the constructor throws std::bad_alloc.

#ifndef RZK_ENGINE_STRATEGY_CAT_STRATEGY_H_
#define RZK_ENGINE_STRATEGY_CAT_STRATEGY_H_

#include <cstdint>

#include "engine/strategy/extendable_strategy.h"

struct lua_State;

namespace tarnex::tcx {

class CATStrategy : public ExtendableStrategy {
 public:
  // Collected text after which the extendable detector gives up.
  static constexpr std::uint32_t kDetectionSizeThreshold = 8192;

  CATStrategy(tcx_engine* engine, StorageList* storages, tcx_options* options,
              tcx_session_event_callback callback, void* context, const char* name);
  ~CATStrategy() override;

  TCX_ERROR process(const char* url, int kind, const void* data, std::uint32_t length, int phase,
                    std::uint32_t* verdict, PropertyList* results) override;
  // 11 unless the session holds both a URL and a script database, else 0.
  TCX_ERROR init() override;
  std::uint32_t getDetectionSizeThreshold() override { return kDetectionSizeThreshold; }
  // Asap (15), assign threshold (16), research level (17) and, for a
  // non-null text, the URL (13) to the analyser. 0, or 3.
  TCX_ERROR configureAnalyser(const char* text) override;
  // The URL pass. 0, 3, or the analyser's failure.
  TCX_ERROR analyseEnvironment(const char* url);

  lua_State* luaState() const { return luaState_; }

 private:
  lua_State* luaState_ = nullptr;
};

// The analyser named "cat" (a CATAnalyser over state), else null without a
// trace. Throws std::bad_alloc.
TCXAnalyser* createCATAnalyser(tcx_engine* engine, StorageList* storages,
                               tcx_session_event_callback callback, void* context,
                               tcx_options* options, const char* name, lua_State* state);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_CAT_STRATEGY_H_
