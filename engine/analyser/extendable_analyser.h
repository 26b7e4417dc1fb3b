// Base of the scripted content analyser: keeps the part of a response's
// text that the chunk script has not consumed yet and drives one scripted
// step per chunk; the subclass runs the scripts and reports categories.
//
// A chunk step appends the chunk to the pending text, runs the chunk script
// on it, drops the bytes the script consumed (its answer's offset) and lets
// the subclass report. Once the script answers that its work is done, later
// chunks are only counted as flushed, until clear.
//
// Ownership: borrows the session's storages; the script database is the
// first storage of type TCX_DB_SCRIPTS among them.
// Thread safety: the session's caller thread; no locks.
// Exceptions: none caught; std::out_of_range when a script consumes more
// than the pending text, std::bad_alloc, and what the subclass throws.

#ifndef RZK_ENGINE_ANALYSER_EXTENDABLE_ANALYSER_H_
#define RZK_ENGINE_ANALYSER_EXTENDABLE_ANALYSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/analyser/analyser.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

namespace tarnex::tcx {

class ScriptDB;

class ExtendableAnalyser : public TEnvContentAnalyser, public ml::Traceability {
 public:
  ExtendableAnalyser(ml::SharedTracer tracer, StorageList* storages,
                     tcx_session_event_callback callback, void* context);
  ExtendableAnalyser(const ExtendableAnalyser&) = delete;
  ExtendableAnalyser& operator=(const ExtendableAnalyser&) = delete;

  // One piece of the response's text; phase is CHUNK_FIRST, CHUNK_NEXT or
  // CHUNK_LAST. 0, or the chunk script's failure (the chunk stays pending).
  TCX_ERROR processChunk(const char* data, std::size_t size, void* context,
                         std::uint32_t phase) override;
  // Empties the response state, then the subclass's final pass. 0.
  TCX_ERROR clear() override;
  // 4 chunk type, 9 content length; the rest goes to setExtProperty. 5 for
  // a null record.
  TCX_ERROR setProperty(const Wmc* record) override;
  // 11 flush; the rest goes to getExtProperty. 5 for a null record.
  TCX_ERROR getProperty(Wmc* record) override;

  const std::string& pendingText() const { return pendingText_; }
  bool flushed() const { return flush_; }
  std::uint32_t flushedBytes() const { return flushedBytes_; }
  bool workDone() const { return workDone_; }
  ScriptDB* scriptDb() const { return scriptDb_; }

 protected:
  // Runs the chunk script on the pending text: 0 with *offset (and work
  // done) set, 1 when no script is loaded, else a failure.
  virtual TCX_ERROR runChunkScript(std::uint32_t* offset, void* context, std::uint32_t phase) = 0;
  // After every successful chunk step.
  virtual void reportCategories() = 0;
  // At clear: the final report and the end of the response's scripts.
  virtual void finishCategorization() = 0;
  virtual TCX_ERROR setExtProperty(const Wmc* record) = 0;
  virtual TCX_ERROR getExtProperty(Wmc* record) = 0;

  StorageList* storages_;
  ScriptDB* scriptDb_;
  std::string chunkType_;
  std::uint32_t contentLength_ = 0;
  std::string pendingText_;
  bool flush_ = false;
  std::uint32_t flushedBytes_ = 0;
  bool workDone_ = false;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_ANALYSER_EXTENDABLE_ANALYSER_H_
