/*
 * Picks an analyser script for a response by letting scripts look at the text gathered so far.
 * processChunk adds to the text and asks the main script; once that names a successor, followChain
 * resolves the name through the script database until an analyser turns up, which becomes the
 * decision. The URL and chunk type are handed to each script run, so setProperty has to come
 * before the first chunk, and again after clear, which wipes them.
 */
#include "engine/detector/extendable_detector.h"

#include <algorithm>
#include <utility>

#include "engine/storage/script_db.h"
#include "engine/trace/trace_message.h"

namespace tarnex::tcx {
namespace {

constexpr char kTraceName[] = "extendable detector";

}  // namespace

ExtendableDetector::ExtendableDetector(ml::SharedTracer tracer, StorageList* storages,
                                       int storageType, lua_State* state)
    : ml::Traceability(tracer),
      storages_(storages),
      main_(state, kTraceName, tracer),
      chain_(state, kTraceName, tracer) {
  if (storages_ == nullptr) return;
  for (TStorage* storage : *storages_) {
    // The cast below is unchecked, so storageType must be a type that only script databases
    // report.
    if (storage != nullptr && storage->getType() == storageType) {
      scriptDb_ = static_cast<ScriptDB*>(storage);
    }
  }
}

void ExtendableDetector::traceNumber(const char* head, std::uint64_t value, const char* tail) {
  if (!tracing()) return;
  ml::TraceMessage message(kTraceName);
  message << head;
  message.appendNumber64(value);
  message << tail;
  trace(message.c_str(), ml::kTraceDetail);
}

TCX_ERROR ExtendableDetector::processChunk(const char* data, std::uint32_t size) {
  if (hasResult()) return TCX_OK;
  traceNumber(" : size of chunk is [", size, "] bytes");
  if (scriptDb_ == nullptr) return TCX_FALSE;
  const bool content = data != nullptr && size != 0;
  if (content) {
    // The inner min keeps the unsigned subtraction from wrapping. With 1,048,000 bytes collected
    // and a limit of 1,048,576, a chunk of 1,000 adds 576 bytes and the rest is dropped.
    const std::size_t room = kMaxCollectedSize - std::min(collected_.size(), kMaxCollectedSize);
    collected_.append(data, std::min<std::size_t>(size, room));
    traceNumber(" : size of collected chunks is [", collected_.size(), "] bytes");
  }
  // An answer can be left from an earlier call that had no content; it is then used as it stands,
  // without running the main script on the larger text.
  if (main_.answer().empty()) {
    main_.loadScript(scriptDb_, kMainDetectorScriptId);
    if (main_.call(url_, collected_, chunkType_) != TCX_OK) return TCX_FAILED;
    if (main_.answer().empty()) {
      if (!content) return TCX_NO_DATA;
      // A threshold of 4,096 lets 3,000 bytes wait for more and gives up at 5,000; the initial 0
      // gives up on the first content without an answer. The second test ends the wait when the
      // threshold lies above the collection limit, which the text could otherwise never reach.
      if (collected_.size() < sizeThreshold_ && collected_.size() < kMaxCollectedSize) {
        return TCX_FALSE;
      }
      if (tracing()) {
        trace(std::string(kTraceName) + " : skipping as chunks size has been exceeded",
              ml::kTraceDetail);
      }
      gaveUp_ = true;
      return TCX_OK;
    }
  }
  if (!content) return TCX_FALSE;  // the answer waits for a call with content
  std::string id = main_.answer();
  main_.unload();
  return followChain(std::move(id));
}

TCX_ERROR ExtendableDetector::followChain(std::string id) {
  // Each step looks up one id, so fifteen detectors followed by an analyser still succeed, while a
  // sixteenth detector uses up the last step and its answer is not looked up.
  for (std::size_t step = 0; step < kMaxChainSteps; ++step) {
    const ScriptDB::ScriptInfo* script = scriptDb_->lookup(id);
    if (script == nullptr) {
      if (tracing()) {
        ml::TraceMessage message(kTraceName);
        message << " : failed to find script [";
        message.append(id.c_str());
        message << "]";
        trace(message.c_str(), ml::kTraceError);
      }
      return TCX_FALSE;
    }
    // The analyser is only named here, not run. The id is not empty, as each answer is tested
    // before it gets here, so storing it makes hasResult true.
    if (script->type == "analyser") {
      decision_ = std::move(id);
      if (tracing()) {
        ml::TraceMessage message(kTraceName);
        message << " : page content type [";
        message.append(decision_.c_str());
        message << "]";
        trace(message.c_str(), ml::kTraceDetail);
      }
      return TCX_OK;
    }
    if (script->type != "detector") {
      if (tracing()) {
        ml::TraceMessage message(kTraceName);
        message << " : script [";
        message.append(id.c_str());
        message << "] has wrong type [";
        message.append(script->type.c_str());
        message << "]";
        trace(message.c_str(), ml::kTraceDetail);
      }
      return TCX_FAILED;
    }
    if (chain_.loadScript(scriptDb_, id) != TCX_OK) return TCX_FALSE;
    if (chain_.call(url_, collected_, chunkType_) != TCX_OK) return TCX_FALSE;
    if (chain_.answer().empty()) return TCX_FALSE;
    id = chain_.answer();
    chain_.unload();
  }
  if (tracing()) {
    ml::TraceMessage message(kTraceName);
    message << " : detector chain is longer than [";
    message.appendNumber64(kMaxChainSteps);
    message << "] scripts at [";
    message.append(id.c_str());
    message << "]";
    trace(message.c_str(), ml::kTraceError);
  }
  return TCX_FALSE;
}

TCX_ERROR ExtendableDetector::finish(const char* data, std::uint32_t size) {
  processChunk(data, size);
  return TCX_OK;
}

TCX_ERROR ExtendableDetector::takeContent(std::string* out) {
  if (collected_.empty()) return TCX_FALSE;
  if (out != nullptr) out->swap(collected_);
  // The swap left the caller's previous text in collected_; with a null out, this drops the
  // collected text itself.
  collected_.clear();
  return TCX_OK;
}

TCX_ERROR ExtendableDetector::clear() {
  chunkType_.clear();
  sizeThreshold_ = 0;
  main_.unload();
  chain_.unload();
  collected_.clear();
  decision_.clear();
  url_.clear();
  gaveUp_ = false;
  return TCX_OK;
}

TCX_ERROR ExtendableDetector::setProperty(const Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  switch (record->id) {
    case WMC_CHUNK_TYPE:
      chunkType_ = record->text;
      return TCX_OK;
    case WMC_URL:
      url_ = record->text;
      return TCX_OK;
    case WMC_SIZE_THRESHOLD:
      sizeThreshold_ = record->number;
      return TCX_OK;
    default:
      return TCX_INVALID_ARG;
  }
}

TCX_ERROR ExtendableDetector::getProperty(Wmc* record) {
  if (record == nullptr || record->id != WMC_CONTENT_TYPE) return TCX_INVALID_ARG;
  record->text = decision_;
  return TCX_OK;
}

}  // namespace tarnex::tcx
