// ExtendableDetector ("extendable detector"): decides, by scripts, which
// analyser script is to read a response's text.
//
// It collects the text it is given and runs the main detector script
// "text/x-vq-main" over all of it on every chunk until the script answers.
// The answer is the id of another script of the script database: a script
// registered as "analyser" is the decision (WMC_CONTENT_TYPE); one
// registered as "detector" is run over the same text in turn and its answer
// followed the same way. A chain takes at most kMaxChainSteps scripts; a
// longer one (a cycle) answers 1 with a trace, like a chain that breaks.
// Once the collected text reaches the size threshold (WMC_SIZE_THRESHOLD)
// without an answer, the detector gives up (no decision).
//
// Results of processChunk: 0 decided, gave up, or had a result already; 1
// more content needed (also: no script database, an answer waits for a call
// with content, a chain that broke or ran too long); 3 the main script
// failed or a chain script has a type other than "analyser" or "detector";
// 9 no decision and no content in this call.
//
// Bounds: at most kMaxCollectedSize bytes are collected; reaching it counts
// as reaching the size threshold.
//
// Ownership: borrows the storages, the script database among them and the
// Lua state (the session's); shares the tracer.
// Thread safety: the session's caller thread; no locks.
// Exceptions: none caught; what the executors and std::string throw passes.

#ifndef RZK_ENGINE_DETECTOR_EXTENDABLE_DETECTOR_H_
#define RZK_ENGINE_DETECTOR_EXTENDABLE_DETECTOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/detector/detector.h"
#include "engine/script/detector_se.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

struct lua_State;

namespace tarnex::tcx {

class ScriptDB;

// The id of the main detector script.
inline constexpr char kMainDetectorScriptId[] = "text/x-vq-main";

class ExtendableDetector : public TCXDetector, public ml::Traceability {
 public:
  // Scripts one chunk may follow from the main script's answer on.
  static constexpr std::size_t kMaxChainSteps = 16;
  // Bytes of text collected per response.
  static constexpr std::size_t kMaxCollectedSize = std::size_t{1} << 20;

  // The script database is the last of storages whose type is storageType.
  ExtendableDetector(ml::SharedTracer tracer, StorageList* storages, int storageType,
                     lua_State* state);
  ExtendableDetector(const ExtendableDetector&) = delete;
  ExtendableDetector& operator=(const ExtendableDetector&) = delete;

  TCX_ERROR processChunk(const char* data, std::uint32_t size) override;
  // processChunk, then 0 whatever it answered.
  TCX_ERROR finish(const char* data, std::uint32_t size) override;
  // 1 (out untouched) when nothing is collected; else swaps the collected
  // text into out, empties it and answers 0.
  TCX_ERROR takeContent(std::string* out) override;
  // Back to the constructed state (size threshold 0, scripts unloaded). 0.
  TCX_ERROR clear() override;
  // 4 chunk type, 13 URL (text), 2 size threshold (number): 0; else 5.
  TCX_ERROR setProperty(const Wmc* record) override;
  // 5 the decision (text): 0; else 5.
  TCX_ERROR getProperty(Wmc* record) override;
  const char* getName() override { return "extendable detector"; }

  bool hasResult() const { return gaveUp_ || !decision_.empty(); }
  bool gaveUp() const { return gaveUp_; }
  const std::string& decision() const { return decision_; }
  const std::string& collected() const { return collected_; }
  std::uint32_t sizeThreshold() const { return sizeThreshold_; }
  ScriptDB* scriptDb() const { return scriptDb_; }
  const DetectorSE& mainExecutor() const { return main_; }
  const DetectorSE& chainExecutor() const { return chain_; }

 private:
  // Follows the chain from id; the result of processChunk.
  TCX_ERROR followChain(std::string id);
  void traceNumber(const char* head, std::uint64_t value, const char* tail);

  std::string chunkType_;
  std::uint32_t sizeThreshold_ = 0;
  StorageList* storages_;
  ScriptDB* scriptDb_ = nullptr;
  DetectorSE main_;
  DetectorSE chain_;
  std::string collected_;
  std::string decision_;
  bool gaveUp_ = false;
  std::string url_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_DETECTOR_EXTENDABLE_DETECTOR_H_
