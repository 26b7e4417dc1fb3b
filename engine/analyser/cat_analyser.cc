/*
 * Runs the environment and chunk scripts and turns the weights they leave in a shared results
 * table into category events. The base class drives the chunk side: it calls runChunkScript, then
 * reportCategories after a successful step, and finishCategorization at clear. The URL pass is
 * separate and empties the table itself when a callback is set. The reported map links the asap
 * pass to the final pass, so that a category remembered there is not sent twice. The chunk script
 * has to be set through setExtProperty before chunks can be analysed.
 */
#include "engine/analyser/cat_analyser.h"

#include <string>
#include <utility>

#include "engine/session/property_entry.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {

namespace {

constexpr char kExecutorName[] = "cat analyser";

}  // namespace

// The tracer is copied into the base and not moved, because both executors still need it
// afterwards. They also share the one Lua state.
CATAnalyser::CATAnalyser(ml::SharedTracer tracer, StorageList* storages,
                         tcx_session_event_callback callback, void* context, lua_State* state)
    : ExtendableAnalyser(tracer, storages, callback, context),
      state_(state),
      environment_(state, kExecutorName, tracer),
      chunk_(state, kExecutorName, tracer) {}

// Callers must have checked that callback_ is set and that index lies inside results_. The event
// is a local, so it lives only for the duration of the callback.
int CATAnalyser::sendEvent(std::size_t index) {
  const CatData& record = results_[index];
  tcx_event event;
  AppendCategoryEvent(event.properties, static_cast<std::uint32_t>(index), record.weight,
                      static_cast<unsigned int>(record.reason));
  return callback_(context_, TCX_EVENT_CATEGORY, &event);
}

TCX_ERROR CATAnalyser::analyseEnvironment(const char* url) {
  const std::string text = url != nullptr ? url : "";
  TCX_ERROR result = environment_.loadScript(scriptDb_, kCatEnvScriptId);
  if (result != TCX_OK) return result;
  result = environment_.call(text, storages_, &results_);
  if (result != TCX_OK) return result;
  if (callback_ != nullptr) {
    for (std::size_t i = 0; i < results_.size(); ++i) {
      // With a threshold of 50, weights of 49 and 50 at indexes 3 and 4 send only category 4.
      if (results_[i].weight < assignThreshold_) continue;
      if (tracing()) {
        ml::TraceMessage message("DB Category Detected for Url [");
        message.appendUrl(text.c_str()).appendText("]: [").appendNumber(std::uint32_t(i));
        message.appendText("]");
        trace(message.c_str(), ml::kTraceDetail);
      }
      // Each event overwrites the flag, so answers of 0 and then 1 leave it false.
      skipChunks_ = sendEvent(i) == 0;
    }
    results_.clear();
  }
  environment_.clear();
  return TCX_OK;
}

TCX_ERROR CATAnalyser::runChunkScript(std::uint32_t* offset, void* context, std::uint32_t phase) {
  const TCX_ERROR result =
      chunk_.call(pendingText_, storages_, context, &results_, researchLevel_, asap_, phase, url_);
  // On any other result the caller's offset and workDone_ keep their values, so no text counts as
  // consumed.
  if (result == TCX_OK) {
    *offset = chunk_.offset();
    workDone_ = chunk_.isWorkDone();
  }
  return result;
}

void CATAnalyser::reportCategories() {
  if (callback_ == nullptr || !asap_ || results_.empty()) return;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const int category = static_cast<int>(i);
    if (results_[i].weight < assignThreshold_ || reported_.count(category) != 0) continue;
    // Only this reason is remembered. A category with another reason is sent again after the next
    // chunk, and the final pass can send it once more.
    if (results_[i].reason == TCX_REASON_HEURISTIC) reported_[category] = true;
    if (tracing()) {
      trace("Heuristic Category Detected: [" + std::to_string(i) + "], reason [" +
                std::to_string(results_[i].reason) + "]",
            ml::kTraceDetail);
    }
    skipChunks_ = sendEvent(i) == 0;
  }
}

void CATAnalyser::finishCategorization() {
  if (callback_ != nullptr && !results_.empty()) {
    for (std::size_t i = 0; i < results_.size(); ++i) {
      const CatData& record = results_[i];
      if (record.weight < assignThreshold_ || reported_.count(static_cast<int>(i)) != 0 ||
          record.reason == static_cast<std::int32_t>(TCX_REASON_HEURISTIC_UNCERTAIN)) {
        continue;
      }
      if (tracing()) {
        trace("Heuristic Category Detected: [" + std::to_string(i) + "], reason [" +
                  std::to_string(record.reason) + "]",
              ml::kTraceDetail);
      }
      // The answer is ignored, since skipChunks_ is reset below in any case.
      sendEvent(i);
    }
  }
  environment_.unload();
  chunk_.unload();
  // Emptying the id lets the next response load a chunk script again. The asap flag, assign
  // threshold and research level are kept across responses.
  chunkScriptId_.clear();
  skipChunks_ = false;
  results_.clear();
  reported_.clear();
  url_.clear();
}

// The base has already refused a null record, so the id can be read directly.
TCX_ERROR CATAnalyser::setExtProperty(const Wmc* record) {
  if (scriptDb_ == nullptr || state_ == nullptr) return TCX_FAILED;
  switch (record->id) {
    case WMC_SCRIPT_ID:
      // The first id wins until finishCategorization clears it; later ids answer TCX_OK without
      // loading anything.
      if (!chunkScriptId_.empty()) return TCX_OK;
      chunkScriptId_ = record->text;
      return chunk_.loadScript(scriptDb_, chunkScriptId_);
    case WMC_URL:
      url_ = record->text;
      return TCX_OK;
    case WMC_ASAP:
      asap_ = record->flag != 0;
      return TCX_OK;
    case WMC_ASSIGN_THRESHOLD:
      assignThreshold_ = record->number;
      return TCX_OK;
    case WMC_RESEARCH_LEVEL:
      researchLevel_ = record->number;
      return TCX_OK;
    default:
      return TCX_INVALID_ARG;
  }
}

TCX_ERROR CATAnalyser::getExtProperty(Wmc* record) {
  if (record->id != WMC_SKIP_CHUNKS) return TCX_INVALID_ARG;
  if (tracing()) {
    trace(std::string(getName()) + " : skip chunks [" + (skipChunks_ ? "1" : "0") + "]",
          ml::kTraceDetail);
  }
  record->flag = skipChunks_ ? 1 : 0;
  return TCX_OK;
}

}  // namespace tarnex::tcx
