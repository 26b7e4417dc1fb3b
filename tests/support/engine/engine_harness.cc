/*
 * Brings up an engine with its services, loads a database in pieces and opens sessions over it.
 * The constructor installs the services and resolver before starting the engine. LoadLegacy
 * replaces the current database, and OpenSession uses whichever one is held at that moment.
 */
#include "tests/support/engine/engine_harness.h"

#include <algorithm>

namespace rzk::test {

EngineHarness::EngineHarness(ml::SharedTracer tracer) {
  dns_.SetNames("10.1.2.3", {"none.example", "black.example"});
  if (tcx_engine_create(tracer, &engine_) != TCX_OK) return;
  services_.Install(engine_);
  tcx_engine_set_dns_resolver(engine_, dns_.Record());
  tcx_engine_start(engine_);
}

EngineHarness::~EngineHarness() {
  // The database is destroyed before the engine it was created on.
  if (db_ != nullptr) tcx_db_destroy(db_);
  if (engine_ != nullptr) tcx_engine_destroy(engine_);
}

TCX_ERROR EngineHarness::LoadLegacy(const std::string& image,
                                    const std::vector<std::size_t>& cuts) {
  if (db_ != nullptr) {
    tcx_db_destroy(db_);
    db_ = nullptr;
  }
  const TCX_ERROR created = tcx_db_create(engine_, TCX_DB_LEGACY, &db_);
  if (created != TCX_OK) return created;
  std::vector<std::size_t> bounds = cuts;
  // The image end is the final bound, and sorting lets cuts come in any order. Ten bytes cut at 4
  // load as 0-4 and 4-10, the second flagged last.
  bounds.push_back(image.size());
  std::sort(bounds.begin(), bounds.end());
  TCX_ERROR first = TCX_OK;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    // A cut past the end is clamped, so the flagged last piece may be empty.
    const std::size_t end = std::min(bounds[i], image.size());
    if (end < begin) continue;
    const bool last = i + 1 == bounds.size();
    const TCX_ERROR result = tcx_db_load(db_, image.data() + begin, end - begin, last);
    if (first == TCX_OK && result != TCX_OK) first = result;
    begin = end;
  }
  return first;
}

tcx_session* EngineHarness::OpenSession(tcx_session_event_callback callback, void* context,
                                        int researchLevel) {
  tcx_session* session = nullptr;
  tcx_db* dbs[] = {db_};
  if (tcx_session_open(engine_, dbs, db_ != nullptr ? 1 : 0, &session) != TCX_OK) return nullptr;
  tcx_session_set_option(session, TCX_OPTION_RESEARCH_LEVEL, researchLevel);
  tcx_session_set_option(session, TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_LEGACY);
  // A session that fails to start is closed here; otherwise the caller must close it.
  if (tcx_session_start(session, callback, context) != TCX_OK) {
    tcx_session_close(session);
    return nullptr;
  }
  return session;
}

}  // namespace rzk::test
