// The legacy strategy's URL analyser: asks the session's storages, in
// order, to match a URL until one answers 0, and merges the hits into the
// caller's weight table through the strategy's categorizer.
//
// Ownership: the storages list, the categorizer and the options belong to
// the strategy. Belongs to one session; not thread-safe. Exceptions from a
// storage or the categorizer pass to the caller.

#ifndef RZK_ENGINE_ANALYSER_WBLIST_ANALYSER_H_
#define RZK_ENGINE_ANALYSER_WBLIST_ANALYSER_H_

#include "engine/analyser/analyser.h"
#include "engine/core/options.h"
#include "engine/storage/storage.h"
#include "engine/strategy/dummy_categorizer.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

class WBListAnalyser final : public TEnvAnalyser, public ml::Traceability {
 public:
  WBListAnalyser(ml::SharedTracer tracer, StorageList* storages, DummyCategorizer* categorizer)
      : ml::Traceability(std::move(tracer)), storages_(storages), categorizer_(categorizer) {}

  // Always 0; the caller reads the table.
  TCX_ERROR analyseUrl(const char* url, CatTable& table) override;

  void setOptions(tcx_options* options) { options_ = options; }
  tcx_options* options() const { return options_; }

 private:
  StorageList* storages_;           // not owned
  DummyCategorizer* categorizer_;   // not owned
  tcx_options* options_ = nullptr;  // not owned
};

// The legacy strategy's analyser factory: a WBListAnalyser for the name
// "wblist" (given the options when they are not null), else null.
WBListAnalyser* createWBListAnalyser(tcx_engine* engine, StorageList* storages,
                                     DummyCategorizer* categorizer,
                                     tcx_session_event_callback callback, void* context,
                                     tcx_options* options, const char* name);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_ANALYSER_WBLIST_ANALYSER_H_
