// tcx_db_*: database handles over storages.

#include <exception>
#include <new>

#include "engine/core/db_record.h"
#include "engine/core/engine_record.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

using ml::kTraceError;
using ml::kTraceProgress;

extern "C" {

TCX_ERROR tcx_db_create(tcx_engine* engine, int kind, tcx_db** out) {
  if (engine == nullptr || out == nullptr) return TCX_INVALID_ARG;
  ml::Trace(engine->tracer, "Initializing storage...", kTraceProgress);
  *out = new (std::nothrow) tcx_db;
  if (*out == nullptr) {
    ml::Trace(engine->tracer, "Failed to initialize storage", kTraceError);
    return TCX_NO_MEMORY;
  }
  tcx_db* db = *out;
  try {
    // The catch keeps standard exceptions from crossing the C interface. The half-made handle is
    // freed and *out is set back to null, so the caller has nothing to destroy.
    db->storage = tarnex::tcx::createStorage(kind, engine);
  } catch (const std::exception&) {
    delete db;
    *out = nullptr;
    return TCX_FAILED;
  }
  db->engine = engine;
  ml::Trace(engine->tracer, "Storage initialized", kTraceProgress);
  // With TCX_UNSUPPORTED, *out still holds a handle without storage. The caller must pass it to
  // tcx_db_destroy, and tcx_db_load refuses it.
  return db->storage != nullptr ? TCX_OK : TCX_UNSUPPORTED;
}

TCX_ERROR tcx_db_load(tcx_db* db, const void* data, std::size_t size, bool lastPiece) {
  if (db == nullptr || db->storage == nullptr || data == nullptr || size == 0) {
    return TCX_INVALID_ARG;
  }
  const TCX_ERROR result = db->storage->load(data, size, lastPiece);
  // Unsupported and partially loaded data count as success here, so TCX_OK does not prove that
  // everything was loaded. Other failures merge into TCX_LOAD_FAILED.
  switch (result) {
    case TCX_OK:
    case TCX_UNSUPPORTED:
    case TCX_PARTIALLY_LOADED:
      return TCX_OK;
    default:
      return TCX_LOAD_FAILED;
  }
}

TCX_ERROR tcx_db_destroy(tcx_db* db) {
  if (db == nullptr) return TCX_INVALID_ARG;
  // Reads the tracer through the engine, so the engine must outlive its databases.
  if (db->engine != nullptr) ml::Trace(db->engine->tracer, "Leaving storage", kTraceProgress);
  delete db->storage;
  delete db;
  return TCX_OK;
}

}  // extern "C"
