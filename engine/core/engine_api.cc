// tcx_engine_*: the engine handle.

#include <cstdarg>
#include <new>

#include "engine/core/engine_record.h"
#include "engine/core/option_setter.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

using ml::kTraceDetail;
using ml::kTraceError;
using ml::kTraceProgress;

extern "C" {

// The tracer is a separate argument because failures must be traceable before an engine exists to
// hold it.
TCX_ERROR tcx_engine_create(const ml::SharedTracer& tracer, tcx_engine** out) {
  ml::Trace(tracer, "Starting engine...", kTraceProgress);
  ml::Trace(tracer, "Initialising engine", kTraceDetail);
  if (out == nullptr) {
    ml::Trace(tracer, "Bad engine container", kTraceError);
    return TCX_INVALID_ARG;
  }
  *out = new (std::nothrow) tcx_engine;
  if (*out == nullptr) {
    ml::Trace(tracer, "Failed to initialise engine", kTraceError);
    return TCX_NO_MEMORY;
  }
  tcx_engine* engine = *out;
  engine->tracer = tracer;
  engine->options = new (std::nothrow) tcx_options;
  if (engine->options == nullptr) {
    ml::Trace(tracer, "Failed to process default options", kTraceError);
    // The record already holds the tracer, so the normal destroy path can trace and free it. Its
    // options pointer is null here, which delete accepts.
    tcx_engine_destroy(engine);
    *out = nullptr;
    return TCX_NO_MEMORY;
  }
  *engine->options = tcx_options{};
  ml::Trace(tracer, "Processing default options", kTraceDetail);
  // Applied to a value-initialized record, so options without a default of their own keep their
  // initial values.
  tarnex::tcx::SetDefaultOptions(*engine->options);
  ml::Trace(tracer, "Engine created", kTraceProgress);
  return TCX_OK;
}

// Both functions are required: one obtains names and the other frees them. The record is stored by
// value, so the caller's struct need not outlive the call.
TCX_ERROR tcx_engine_set_dns_resolver(tcx_engine* engine, tcx_dns_resolver resolver) {
  if (engine == nullptr || resolver.resolve == nullptr || resolver.free_names == nullptr) {
    return TCX_INVALID_ARG;
  }
  engine->dns = resolver;
  return TCX_OK;
}

TCX_ERROR tcx_engine_set_icu_facade(tcx_engine* engine, i_tcx_icu_case_map* caseMap,
                                    i_tcx_icu_charset_detector* detector,
                                    i_tcx_icu_charset_converter_factory* factory) {
  // All three are checked before any is stored, so a refused call leaves the earlier facade
  // intact.
  if (engine == nullptr || caseMap == nullptr || detector == nullptr || factory == nullptr) {
    return TCX_INVALID_ARG;
  }
  engine->caseMap = caseMap;
  engine->charsetDetector = detector;
  engine->converterFactory = factory;
  return TCX_OK;
}

// The type of the variable argument depends on optionId, and the compiler cannot check it. A wrong
// type is undefined behaviour.
TCX_ERROR tcx_engine_set_option(tcx_engine* engine, int optionId, ...) {
  if (engine == nullptr || engine->options == nullptr || optionId == 0) return TCX_INVALID_ARG;
  va_list args;
  va_start(args, optionId);
  const TCX_ERROR result = tarnex::tcx::SetOptionFromArgs(
      *engine->options, engine->tracer, tarnex::tcx::OptionOwner::kEngine, optionId, args);
  va_end(args);
  return result;
}

TCX_ERROR tcx_engine_start(tcx_engine* engine) {
  if (engine == nullptr) return TCX_INVALID_ARG;
  // Start only verifies that tcx_engine_set_icu_facade was called before it, and changes nothing
  // in the engine. The DNS resolver is not required.
  if (engine->caseMap == nullptr || engine->charsetDetector == nullptr ||
      engine->converterFactory == nullptr) {
    ml::Trace(engine->tracer, "ICU facade is not initialized", kTraceError);
    return TCX_FAILED;
  }
  ml::Trace(engine->tracer, "Engine started", kTraceProgress);
  return TCX_OK;
}

TCX_ERROR tcx_engine_destroy(tcx_engine* engine) {
  if (engine == nullptr) return TCX_INVALID_ARG;
  // Must come before the reset, which drops the engine's reference to the tracer. The ICU objects
  // belong to the caller and are not freed here.
  ml::Trace(engine->tracer, "Stopping engine", kTraceProgress);
  engine->tracer.reset();
  delete engine->options;
  delete engine;
  return TCX_OK;
}

}  // extern "C"
