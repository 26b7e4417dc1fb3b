// createStorage: the storage of each database kind.

#include "engine/core/engine_record.h"
#include "engine/storage/script_db.h"
#include "engine/storage/storage.h"
#include "engine/storage/zev_db.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

// For the two known kinds engine must not be null, since its tracer is read at once; the legacy
// storage also takes the case map and DNS callbacks. The caller owns the new object.
TStorage* createStorage(int kind, tcx_engine* engine) {
  switch (kind) {
    case TCX_DB_LEGACY:
      ml::Trace(engine->tracer, "Factory creates legacy storage", ml::kTraceDetail);
      ml::Trace(engine->tracer, "Zev support is ON", ml::kTraceDetail);
      return new ZevDB(engine->tracer, engine->caseMap, engine->dns);
    case TCX_DB_SCRIPTS:
      ml::Trace(engine->tracer, "Factory creates scripts cat storage", ml::kTraceDetail);
      return new ScriptDB(engine->tracer);
    default:
      return nullptr;
  }
}

}  // namespace tarnex::tcx
