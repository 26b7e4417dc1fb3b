// tcx_session_open / set_option / start / close: a session's life.

#include <cstdarg>
#include <exception>
#include <memory>
#include <new>

#include "engine/core/db_record.h"
#include "engine/core/engine_record.h"
#include "engine/core/option_setter.h"
#include "engine/session/session_record.h"
#include "engine/session/session_state.h"
#include "engine/strategy/analysis_strategy.h"
#include "engine/strategy/create_strategy.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

using ml::kTraceError;
using ml::kTraceProgress;

namespace {

// Frees the session's own parts; the handles and storages are not owned.
void FreeSession(tcx_session* session) {
  delete session->results;
  session->results = nullptr;
  // The strategy was created with a pointer to the options, so it is deleted before them.
  delete session->strategy;
  session->strategy = nullptr;
  delete session->options;
  delete session;
}

// TCX_FALSE and TCX_NO_DATA count as started too; the caller of tcx_session_start still gets the
// exact code.
bool StartSucceeded(TCX_ERROR result) {
  return result == TCX_OK || result == TCX_FALSE || result == TCX_NO_DATA;
}

}  // namespace

extern "C" {

TCX_ERROR tcx_session_open(tcx_engine* engine, tcx_db** dbs, int count, tcx_session** out) {
  // Cleared before the checks, so a failed open leaves the caller with null.
  if (out != nullptr) *out = nullptr;
  if (engine == nullptr || out == nullptr || count < 0 || (count > 0 && dbs == nullptr)) {
    return TCX_INVALID_ARG;
  }
  // All databases are checked before anything is allocated. The session stores their pointers
  // without owning them, so they must outlive it.
  for (int i = 0; i < count; ++i) {
    if (dbs[i] == nullptr || dbs[i]->storage == nullptr) return TCX_INVALID_ARG;
  }
  ml::Trace(engine->tracer, "Opening session...", kTraceProgress);
  tcx_session* session = new (std::nothrow) tcx_session;
  if (session == nullptr) {
    ml::Trace(engine->tracer, "Failed to open session", kTraceError);
    return TCX_NO_MEMORY;
  }
  session->engine = engine;
  try {
    session->dbs.reserve(static_cast<std::size_t>(count));
    session->storages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      session->dbs.push_back(dbs[i]);
      session->storages.push_back(dbs[i]->storage);
    }
    // The session gets its own copy, so tcx_session_set_option does not touch the engine's
    // options.
    session->options = new tcx_options(*engine->options);
  } catch (const std::exception&) {
    FreeSession(session);
    return TCX_NO_MEMORY;
  }
  session->callback = nullptr;
  session->context = nullptr;
  *out = session;
  return TCX_OK;
}

TCX_ERROR tcx_session_set_option(tcx_session* session, int optionId, ...) {
  if (session == nullptr || session->options == nullptr || optionId == 0) return TCX_INVALID_ARG;
  va_list args;
  va_start(args, optionId);
  const TCX_ERROR result = tarnex::tcx::SetOptionFromArgs(
      *session->options, session->engine->tracer, tarnex::tcx::OptionOwner::kSession, optionId, args);
  va_end(args);
  return result;
}

TCX_ERROR tcx_session_start(tcx_session* session, tcx_session_event_callback callback,
                            void* context) {
  if (session == nullptr) return TCX_INVALID_ARG;
  const ml::SharedTracer& tracer = session->engine->tracer;
  ml::Trace(tracer, "Starting session...", kTraceProgress);

  // A second start begins from nothing.
  session->started = false;
  // The strategy and results of an earlier start go first. With started already false, an early
  // return below leaves the session without either and not started.
  delete session->strategy;
  session->strategy = nullptr;
  delete session->results;
  session->results = nullptr;

  session->state = tarnex::tcx::kStateUrlChecked;
  session->verdict = 5;
  TCX_ERROR result = TCX_OK;
  try {
    // Until both are complete, local owners hold them, so an exception frees them and the session
    // keeps its null pointers.
    auto results = std::make_unique<tarnex::tcx::PropertyList>();
    std::unique_ptr<tarnex::tcx::TCXAnalysisStrategy> strategy(tarnex::tcx::createStrategy(
        session->engine, &session->storages, session->options, callback, context));
    if (strategy == nullptr) {
      result = TCX_STORAGE_MISSING;
    } else {
      result = strategy->init();
    }
    // Neither release can throw, so both are handed over together. A strategy whose init failed is
    // kept as well, until the next start or the close; without a strategy only the results are
    // stored.
    session->results = results.release();
    session->strategy = strategy.release();
  } catch (...) {
    // No exception may leave a C function, so whatever was thrown is answered as TCX_NO_MEMORY.
    return TCX_NO_MEMORY;
  }
  session->callback = callback;
  session->context = context;
  ml::Trace(tracer, "Session started", kTraceProgress);
  // Needs both a strategy and an accepted result: TCX_STORAGE_MISSING leaves the session not
  // started.
  session->started = session->strategy != nullptr && StartSucceeded(result);
  return result;
}

TCX_ERROR tcx_session_close(tcx_session* session) {
  if (session == nullptr) return TCX_INVALID_ARG;
  // Read now, because the last trace needs the engine after the session is freed.
  tcx_engine* engine = session->engine;
  ml::Trace(engine->tracer, "Closing session...", kTraceProgress);
  FreeSession(session);
  ml::Trace(engine->tracer, "Session closed", kTraceProgress);
  return TCX_OK;
}

}  // extern "C"
