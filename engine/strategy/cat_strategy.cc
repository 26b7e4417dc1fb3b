/*
 * Runs a session over one Lua state shared by the extendable detector and the analyser. init
 * checks that the needed storages are there, then process sends URL calls through the analyser's
 * environment pass and content calls into the inherited chunk pipeline. The two paths meet in
 * skipChunks_: the URL pass can set it, and the content calls that follow then end without reading
 * their data. The pipeline calls back into configureAnalyser before it hands text to the analyser.
 */
#include "engine/strategy/cat_strategy.h"

#include <cstring>
#include <memory>

#include "engine/analyser/analyser.h"
#include "engine/analyser/cat_analyser.h"
#include "engine/core/engine_record.h"
#include "engine/detector/extendable_detector.h"
#include "engine/script/lua_state.h"
#include "engine/session/session_record.h"
#include "engine/storage/script_db.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {

CATStrategy::CATStrategy(tcx_engine* engine, StorageList* storages, tcx_options* options,
                         tcx_session_event_callback callback, void* context, const char* name)
    : ExtendableStrategy(engine, storages, options, callback, context, name) {
  // The base class treats every MIME type as unsupported while this pointer is null, so all
  // content would be skipped without it.
  mimeTable_ = mimeTypes;
  if (storages_ != nullptr) {
    for (TStorage* storage : *storages_) {
      // The type check is what makes the cast to ScriptDB valid, and the break keeps a second
      // script storage from replacing the state just made. With no script storage the state stays
      // null and construction goes on; init then answers TCX_STORAGE_MISSING.
      if (storage != nullptr && storage->getType() == TCX_DB_SCRIPTS) {
        createLuaState(&luaState_, &tracer(), static_cast<ScriptDB*>(storage), false);
        break;
      }
    }
  }
  // When a constructor throws, its own destructor does not run, so the state has to be closed
  // here. The base destructor still runs and deletes the components adopted so far.
  try {
    adopt<TCXDetector>(
        detectors_, kExtendableDetectorName,
        std::make_unique<ExtendableDetector>(tracer(), storages_, TCX_DB_SCRIPTS, luaState_));
    adopt<TCXAnalyser>(analysers_, kAnalyserName,
                       std::unique_ptr<TCXAnalyser>(createCATAnalyser(
                           engine, storages, callback, context, options, "cat", luaState_)));
  } catch (...) {
    if (luaState_ != nullptr) closeLuaState(luaState_);
    luaState_ = nullptr;
    throw;
  }
}

// The state is closed before the base destructor deletes the detector and the analyser that were
// given it, so their destructors must not touch it.
CATStrategy::~CATStrategy() {
  if (luaState_ != nullptr) closeLuaState(luaState_);
  luaState_ = nullptr;
}

TCXAnalyser* createCATAnalyser(tcx_engine* engine, StorageList* storages,
                               tcx_session_event_callback callback, void* context,
                               tcx_options* options, const char* name, lua_State* state) {
  static_cast<void>(options);  // the analyser takes its options as settings
  if (name == nullptr || std::strcmp(name, "cat") != 0) return nullptr;
  const ml::SharedTracer tracer = engine != nullptr ? engine->tracer : ml::SharedTracer();
  ml::Trace(tracer, "Factory creates cat analyser", ml::kTraceDetail);
  return new CATAnalyser(tracer, storages, callback, context, state);
}

// One storage of each type is enough, in any order. Null entries are passed over, and a null list
// counts as an empty one.
TCX_ERROR CATStrategy::init() {
  bool urls = false;
  bool scripts = false;
  if (storages_ != nullptr) {
    for (TStorage* storage : *storages_) {
      if (storage == nullptr) continue;
      const int type = storage->getType();
      urls = urls || type == TCX_DB_LEGACY;
      scripts = scripts || type == TCX_DB_SCRIPTS;
    }
  }
  return urls && scripts ? TCX_OK : TCX_STORAGE_MISSING;
}

TCX_ERROR CATStrategy::process(const char* url, int kind, const void* data, std::uint32_t length,
                               int phase, std::uint32_t* verdict, PropertyList* results) {
  static_cast<void>(results);
  traceDetail(": analysis");
  if (verdict != nullptr) *verdict = 5;
  TCX_ERROR urlResult = TCX_FALSE;
  // Later phases do not repeat the URL pass; urlResult then stays TCX_FALSE.
  if (url != nullptr && kind == 0 && (phase == CHUNK_NONE || phase == CHUNK_FIRST)) {
    urlResult = analyseEnvironment(url);
  }
  // The signed cast makes a level of 0xFFFFFFFF count as -1, so it stops here as well.
  if (static_cast<std::int32_t>(options_->researchLevel) <= TCX_RESEARCH_URL) return urlResult;
  if (kind == 1) return processContent(url, static_cast<const char*>(data), length, phase);
  // Above the URL level the result of the pass is not returned, but its effect stays in
  // skipChunks_ for the content calls.
  if (kind == 0) return TCX_FALSE;
  return static_cast<TCX_ERROR>(-1);
}

TCX_ERROR CATStrategy::analyseEnvironment(const char* url) {
  if (tracing()) {
    ml::TraceMessage message("Strategy ");
    message << name_ << ": environmental analysis";
    trace(message.c_str(), ml::kTraceDetail);
  }
  TCXAnalyser* analyser = findAnalyser(kAnalyserName);
  if (analyser == nullptr) {
    traceDetail(" : failed to get analyser");
    return TCX_FAILED;
  }
  Wmc record;
  record.number = options_->assignThreshold;
  if (!setSetting(analyser, record, WMC_ASSIGN_THRESHOLD, " : failed to set ext analyser wmc "))
    return TCX_FAILED;
  const TCX_ERROR result = analyser->analyseEnvironment(url);
  if (result != TCX_OK) return result;
  // The skip flag is read only after a successful pass; a failed one leaves skipChunks_ as it was.
  if (!getSetting(analyser, record, WMC_SKIP_CHUNKS, " : failed to get analyser wmc "))
    return TCX_FAILED;
  skipChunks_ = record.flag != 0;
  return TCX_OK;
}

// Runs for each chunk that analyseContent brings to the analyser, so changed options take effect
// in the middle of a stream. It stops at the first setting that fails, and those made before it
// stay in place.
TCX_ERROR CATStrategy::configureAnalyser(const char* text) {
  TCXAnalyser* analyser = findAnalyser(kAnalyserName);
  if (analyser == nullptr) {
    traceDetail(" : failed to get analyser");
    return TCX_FAILED;
  }
  Wmc record;
  record.flag = options_->asapCategorization;
  if (!setSetting(analyser, record, WMC_ASAP, " : failed to set cat analyser wmc "))
    return TCX_FAILED;
  record.number = options_->assignThreshold;
  if (!setSetting(analyser, record, WMC_ASSIGN_THRESHOLD, " : failed to set ext analyser wmc "))
    return TCX_FAILED;
  record.number = options_->researchLevel;
  if (!setSetting(analyser, record, WMC_RESEARCH_LEVEL, " : failed to set ext analyser wmc "))
    return TCX_FAILED;
  if (text != nullptr) {
    record.text = text;
    if (!setSetting(analyser, record, WMC_URL, " : failed to set cat analyser wmc "))
      return TCX_FAILED;
  }
  return TCX_OK;
}

}  // namespace tarnex::tcx
