// ExtendableStrategy: the abstract strategy that carries an HTTP response,
// one content call per chunk, through a fixed chain of components looked up
// by name:
//   detector "http"          content type, charset and length (HTTPDetector)
//   transformer "charset_in" the body to UTF-8 (CharsetTransformer)
//   detector "extendable"    the chunk script, chosen by scripts
//   analyser "analyser"      runs the chunk script over the text
// The constructor makes the first two; the subclass adds the other two and
// answers the detection size threshold and the analyser's configuration.
//
// Per response: the first chunk guesses the pseudo type, resets the "http"
// detector, the transformers and the analysers and makes the first-chunk
// settings; the last chunk (and a call of phase CHUNK_NONE) clears every
// component, which makes the analyser report its last categories. While
// skip chunks is set every call answers 9 (the last one after clearing).
//
// Deliberate bounds and mends:
//   - a first or middle chunk whose converted text is empty (a header that
//     arrives alone) answers 1 without running the detector scripts, so the
//     body that follows is still analysed (the call's URL is kept for the
//     chunk that brings text);
//   - at most kMaxAnalysedText bytes of converted text reach the analyser
//     per response; past that the text is cut (at a character boundary) and
//     skip chunks is set, as when the detector's size threshold is reached.
//
// Ownership: owns every component in its maps. Belongs to one session and
// runs on its caller thread; no locks.
// Exceptions: a std::exception from the analyser's chunk step or from the
// detector's content hand-over is traced and becomes 3; any other exception
// of a component passes to the caller.

#ifndef RZK_ENGINE_STRATEGY_EXTENDABLE_STRATEGY_H_
#define RZK_ENGINE_STRATEGY_EXTENDABLE_STRATEGY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/analyser/wmc.h"
#include "engine/session/property_entry.h"
#include "engine/strategy/analysis_strategy.h"
#include "engine/strategy/content_types.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

class TCXAnalyser;
class TCXDetector;
class TCXTransformer;

// Component names.
inline constexpr char kHttpDetectorName[] = "http";
inline constexpr char kExtendableDetectorName[] = "extendable";
inline constexpr char kCharsetTransformerName[] = "charset_in";
inline constexpr char kAnalyserName[] = "analyser";

class ExtendableStrategy : public TCXAnalysisStrategy {
 public:
  // Bytes of converted text analysed per response.
  static constexpr std::uint64_t kMaxAnalysedText = std::uint64_t{1} << 20;

  ExtendableStrategy(tcx_engine* engine, StorageList* storages, tcx_options* options,
                     tcx_session_event_callback callback, void* context, const char* name);
  ~ExtendableStrategy() override;

  // Handed to the extendable detector as WMC_SIZE_THRESHOLD.
  virtual std::uint32_t getDetectionSizeThreshold() = 0;
  // Called with the content call's URL before every analysed chunk.
  virtual TCX_ERROR configureAnalyser(const char* text) = 0;

  // One content call: 0, 1 more data wanted, 3 failure, 9 the rest of the
  // response is not analysed, or a component's own result.
  TCX_ERROR processContent(const char* url, const char* data, std::uint32_t length, int phase);

  bool skipChunks() const { return skipChunks_; }
  const std::string& chunkType() const { return chunkType_; }
  const PropertyList& chunkProperties() const { return chunkProperties_; }
  std::uint64_t analysedBytes() const { return analysedBytes_; }

 protected:
  TCX_ERROR prepareFirstChunk(const char* data, std::uint32_t length);
  TCX_ERROR detectHttp(const char* data, std::uint32_t length, int phase);
  // *out receives the converted text (owned by the caller), or stays null.
  TCX_ERROR transformCharset(const char* data, std::uint32_t length, IString** out, int phase);
  TCX_ERROR detectExtendable(const char* url, const char* bytes, std::size_t size, int phase);
  TCX_ERROR analyseContent(const char* url, const char* bytes, std::size_t size, int phase);
  // For CHUNK_NONE and CHUNK_LAST: clears every component (and skip chunks
  // for CHUNK_LAST). Answers result.
  TCX_ERROR finishChunk(TCX_ERROR result, int phase);

  bool isChunkType(const char* type) const { return chunkType_ == type; }
  bool isResponseType() const;
  bool isUnsupportedMimeType(const std::string& contentType) const;

  TCXDetector* findDetector(const char* name) const;
  TCXTransformer* findTransformer(const char* name) const;
  TCXAnalyser* findAnalyser(const char* name) const;

  // Registers the object unless the name is taken (then it is deleted).
  template <class Object>
  static void adopt(std::map<std::string, Object*>& objects, const char* name,
                    std::unique_ptr<Object> object) {
    if (object == nullptr) return;
    if (objects.emplace(name, object.get()).second) object.release();
  }

  // Hands record to component under id (getSetting: asks for it): true when
  // the component takes it, else traceId(refusal, id) and false.
  template <class Component>
  bool setSetting(Component* component, Wmc& record, std::uint32_t id, const char* refusal) const {
    record.id = id;
    if (component->setProperty(&record) == TCX_OK) return true;
    traceId(refusal, id);
    return false;
  }
  template <class Component>
  bool getSetting(Component* component, Wmc& record, std::uint32_t id, const char* refusal) const {
    record.id = id;
    if (component->getProperty(&record) == TCX_OK) return true;
    traceId(refusal, id);
    return false;
  }

  // name_ + text at level 800.
  void traceDetail(const char* text) const;
  // name_ + text + "[" + id + "]" at level 800.
  void traceId(const char* text, std::uint32_t id) const;

  const char* const (*mimeTable_)[kMimeRowSize] = nullptr;
  PropertyList chunkProperties_;
  std::string chunkType_;
  bool skipChunks_ = false;
  std::uint64_t analysedBytes_ = 0;
  std::string deferredUrl_;  // URL of a first chunk that brought no text
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STRATEGY_EXTENDABLE_STRATEGY_H_
