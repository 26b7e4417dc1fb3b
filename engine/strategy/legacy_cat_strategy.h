// The legacy strategy: looks a session's URL up in its storages through the
// "wblist" analyser, reports every category whose weight reaches the
// session's assign threshold as an event (reason TCX_REASON_BASES), and
// refuses content at research level 2 and above.
//
// Ownership: owns its analyser and categorizer; the storages list, options
// and the callback's context belong to the session. Belongs to one session;
// not thread-safe. Exceptions from the storages (a URL that cannot be
// parsed, memory) pass to the caller.

#ifndef RZK_ENGINE_STRATEGY_LEGACY_CAT_STRATEGY_H_
#define RZK_ENGINE_STRATEGY_LEGACY_CAT_STRATEGY_H_

#include "engine/strategy/analysis_strategy.h"
#include "engine/strategy/cat_data.h"
#include "engine/strategy/dummy_categorizer.h"

namespace tarnex::tcx {

class LegacyCatStrategy final : public TCXAnalysisStrategy {
 public:
  LegacyCatStrategy(tcx_engine* engine, StorageList* storages, tcx_options* options,
                    tcx_session_event_callback callback, void* context, const char* name);
  ~LegacyCatStrategy() override;

  TCX_ERROR process(const char* url, int kind, const void* data, std::uint32_t length, int phase,
                    std::uint32_t* verdict, PropertyList* results) override;

  // The weight table as the last call left it (kept only without callback).
  const CatTable& table() const { return table_; }

 private:
  void report(const char* url);

  CatTable table_;
  DummyCategorizer* categorizer_ = nullptr;  // owned
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_LEGACY_CAT_STRATEGY_H_
