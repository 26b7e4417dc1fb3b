/*
 * Keeps the three name-to-object maps that strategies work from. The add methods share one helper
 * that stores the bare pointer, and the destructor here only traces, so a derived class must
 * delete the registered objects before this base is destroyed.
 */
#include "engine/strategy/analysis_strategy.h"

#include "engine/core/engine_record.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {
namespace {

template <class Object>
void Register(std::map<std::string, Object*>& objects, const char* name, std::size_t length,
              Object* object) {
  // A refused object is neither deleted nor reported: after a null name or a taken one, the caller
  // still holds what it passed. The name is read by length, so it needs no terminator.
  if (object == nullptr || name == nullptr) return;
  objects.emplace(std::string(name, length), object);  // a taken name keeps its object
}

}  // namespace

// A null engine gives an empty tracer, and a null name becomes "" because a std::string cannot be
// built from a null pointer.
TCXAnalysisStrategy::TCXAnalysisStrategy(tcx_engine* engine, StorageList* storages,
                                         tcx_options* options,
                                         tcx_session_event_callback callback, void* context,
                                         const char* name)
    : ml::Traceability(engine != nullptr ? engine->tracer : ml::SharedTracer()),
      engine_(engine),
      storages_(storages),
      options_(options),
      callback_(callback),
      context_(context),
      name_(name != nullptr ? name : "") {}

TCXAnalysisStrategy::~TCXAnalysisStrategy() {
  if (tracing()) {
    ml::TraceMessage message("Base destructor for strategy ");
    message << name_;
    trace(message.c_str(), ml::kTraceDetail);
  }
}

void TCXAnalysisStrategy::addAnalyser(const char* name, std::size_t length,
                                      TCXAnalyser* analyser) {
  Register(analysers_, name, length, analyser);
}

void TCXAnalysisStrategy::addDetector(const char* name, std::size_t length,
                                      TCXDetector* detector) {
  Register(detectors_, name, length, detector);
}

void TCXAnalysisStrategy::addTransformer(const char* name, std::size_t length,
                                         TCXTransformer* transformer) {
  Register(transformers_, name, length, transformer);
}

}  // namespace tarnex::tcx
