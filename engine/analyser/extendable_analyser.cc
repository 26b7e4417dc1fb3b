/*
 * Buffers response text between chunks and hands it to a subclass's script, dropping whatever the
 * script consumed. Each processChunk call leaves its flush result in flush_ and flushedBytes_,
 * which the caller reads through getProperty before the next chunk replaces it. Settings not
 * handled here go on to the subclass. A call to clear ends the response and makes the object ready
 * for another.
 */
#include "engine/analyser/extendable_analyser.h"

#include <stdexcept>
#include <string>

#include "engine/storage/script_db.h"

namespace tarnex::tcx {

namespace {

// The search ends at the first storage of the script type. If that object is not a ScriptDB, the
// cast gives null and no later storage is tried.
ScriptDB* findScriptDb(const StorageList* storages) {
  if (storages == nullptr) return nullptr;
  for (TStorage* storage : *storages) {
    if (storage != nullptr && storage->getType() == TCX_DB_SCRIPTS) {
      return dynamic_cast<ScriptDB*>(storage);
    }
  }
  return nullptr;
}

}  // namespace

ExtendableAnalyser::ExtendableAnalyser(ml::SharedTracer tracer, StorageList* storages,
                                       tcx_session_event_callback callback, void* context)
    : TEnvContentAnalyser(callback, context),
      Traceability(std::move(tracer)),
      storages_(storages),
      scriptDb_(findScriptDb(storages)) {}

TCX_ERROR ExtendableAnalyser::processChunk(const char* data, std::size_t size, void* context,
                                           std::uint32_t phase) {
  // The flush result describes one call only, so it is reset before any early return.
  flush_ = false;
  flushedBytes_ = 0;
  if (workDone_) {
    flush_ = true;
    // Text still pending is flushed along with the new chunk: 30 pending bytes and a chunk of 100
    // give 130. The next chunk then counts only its own size.
    flushedBytes_ = static_cast<std::uint32_t>(size + pendingText_.size());
    pendingText_.clear();
    return TCX_OK;
  }
  // An empty or null chunk adds nothing, but the script still runs on the text already pending.
  if (data != nullptr && size != 0) pendingText_.append(data, size);

  std::uint32_t offset = 0;
  const TCX_ERROR result = runChunkScript(&offset, context, phase);
  if (result == TCX_FALSE) {
    if (tracing())
      trace(std::string(getName()) + " : not enough data for scripted analysis", ml::kTraceDetail);
    return TCX_OK;
  }
  if (result != TCX_OK) {
    if (tracing()) {
      trace(std::string(getName()) + " : cannot perform scripted analysis, err code [" +
                std::to_string(result) + "]",
            ml::kTraceDetail);
    }
    return result;
  }
  if (tracing()) {
    trace(std::string(getName()) + " : script res is [" + std::to_string(result) + "] offset is [" +
              std::to_string(offset) + "]",
          ml::kTraceDetail);
  }
  if (offset != 0) {
    // The check has to come first because erase quietly limits its count to the text's length, and
    // flushedBytes_ would then exceed what was removed. With 50 bytes pending, an offset of 20
    // leaves 30.
    if (offset > pendingText_.size()) {
      throw std::out_of_range("chunk script consumed " + std::to_string(offset) + " of " +
                              std::to_string(pendingText_.size()) + " pending bytes");
    }
    pendingText_.erase(0, offset);
    flush_ = true;
    flushedBytes_ = offset;
  }
  // Reporting happens even at offset 0, since a script can set weights without consuming text.
  reportCategories();
  return TCX_OK;
}

TCX_ERROR ExtendableAnalyser::clear() {
  chunkType_.clear();
  contentLength_ = 0;
  pendingText_.clear();
  flush_ = false;
  flushedBytes_ = 0;
  workDone_ = false;
  // Runs last and uses the subclass's own results, which the resets above do not touch.
  finishCategorization();
  return TCX_OK;
}

TCX_ERROR ExtendableAnalyser::setProperty(const Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  switch (record->id) {
    case WMC_CHUNK_TYPE:
      chunkType_ = record->text;
      return TCX_OK;
    case WMC_CONTENT_LENGTH:
      contentLength_ = record->number;
      return TCX_OK;
    default:
      return setExtProperty(record);
  }
}

TCX_ERROR ExtendableAnalyser::getProperty(Wmc* record) {
  if (record == nullptr) return TCX_INVALID_ARG;
  if (record->id != WMC_FLUSH) return getExtProperty(record);
  if (tracing()) {
    trace(std::string(getName()) + " : flush [" + (flush_ ? "1" : "0") + "] length [" +
              std::to_string(flushedBytes_) + "]",
          ml::kTraceDetail);
  }
  record->flag = flush_ ? 1 : 0;
  record->number = flushedBytes_;
  return TCX_OK;
}

}  // namespace tarnex::tcx
