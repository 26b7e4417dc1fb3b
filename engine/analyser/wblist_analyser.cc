/*
 * Looks a URL up in an ordered list of storages and folds the hits into the caller's category
 * table. A hit list local to each call carries the matches from the storages to the categorizer.
 * The factory builds the analyser with the engine's tracer, or an empty one when there is no
 * engine.
 */
#include "engine/analyser/wblist_analyser.h"

#include <cstring>

#include "engine/core/engine_record.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {

TCX_ERROR WBListAnalyser::analyseUrl(const char* url, CatTable& table) {
  if (tracing()) {
    ml::TraceMessage message("WBListAnalyser: analysing URL ");
    message.appendUrl(url);
    trace(message.c_str(), ml::kTraceDetail);
  }
  MatchResultList hits;
  if (storages_ != nullptr) {
    for (TStorage* storage : *storages_) {
      // List order is priority: the first storage that answers TCX_OK ends the search, and later
      // ones are not asked.
      if (storage->match(url, 0, TCX_MATCH_URL, &hits) == TCX_OK) break;
      if (tracing()) {
        ml::TraceMessage message("Missed in lists; storage [");
        message.appendSigned(storage->getType()).appendText("]");
        trace(message.c_str(), ml::kTraceDetail);
      }
    }
  }
  if (categorizer_ != nullptr) {
    // This runs even without hits. The categorizer may return the caller's table or another one,
    // and only another one has to be copied back.
    CatTable& merged = categorizer_->categorize(hits, table);
    if (&merged != &table) table = merged;
  }
  return TCX_OK;
}

WBListAnalyser* createWBListAnalyser(tcx_engine* engine, StorageList* storages,
                                     DummyCategorizer* categorizer,
                                     tcx_session_event_callback callback, void* context,
                                     tcx_options* options, const char* name) {
  if (name == nullptr || std::strcmp(name, "wblist") != 0) return nullptr;
  const ml::SharedTracer tracer = engine != nullptr ? engine->tracer : ml::SharedTracer();
  ml::Trace(tracer, "Factory creates wblist analyser", ml::kTraceDetail);
  // The factory keeps no pointer to the new analyser, so the caller has to delete it.
  auto* analyser = new WBListAnalyser(tracer, storages, categorizer);
  if (options != nullptr) analyser->setOptions(options);
  return analyser;
}

}  // namespace tarnex::tcx
