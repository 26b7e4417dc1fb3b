/*
 * Takes a response through a chain of stages, chunk by chunk: guess the pseudo type, let the HTTP
 * detector find type and charset, convert to UTF-8, let the extendable detector name a script, and
 * give the text to the analyser. processContent drives the chain, and a stage that has collected
 * text hands it on through takeContent in place of the current chunk. The pseudo type, skip flag,
 * byte count and deferred URL live across calls. CHUNK_FIRST sets the stages up and CHUNK_LAST
 * clears them, so a stream's chunks must come in order.
 */
#include "engine/strategy/extendable_strategy.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "engine/analyser/analyser.h"
#include "engine/core/engine_record.h"
#include "engine/detector/detector.h"
#include "engine/detector/http_detector.h"
#include "engine/session/session_record.h"
#include "engine/trace/trace_message.h"
#include "engine/transform/charset_transformer.h"
#include "engine/transform/transformer.h"

namespace tarnex::tcx {
namespace {

template <class Object>
Object* Find(const std::map<std::string, Object*>& objects, const char* name) {
  // The lookup builds a std::string from name, which must therefore not be null.
  const auto found = objects.find(name);
  return found != objects.end() ? found->second : nullptr;
}

// The longest prefix of text[0, size) of at most limit bytes that does not
// end inside a UTF-8 sequence.
std::size_t CutAtCharacter(const char* text, std::size_t size, std::size_t limit) {
  if (size <= limit) return size;
  // text[cut] is the first byte left out, and it is readable because size is larger than limit.
  // For "abc" followed by C3 A9 and a limit of 4, text[4] is a continuation byte, so cut steps
  // back to 3 and the whole two-byte character is left out.
  std::size_t cut = limit;
  // Step back over continuation bytes (at most three) to a lead byte.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) {
    --cut;
  }
  return cut;
}

constexpr std::uint32_t kHttpSizeThreshold = 1024;
constexpr std::uint32_t kHttpDetectionThreshold = 60;
constexpr char kDefaultContentType[] = "text/html";
constexpr char kUtf8[] = "utf-8";

}  // namespace

ExtendableStrategy::ExtendableStrategy(tcx_engine* engine, StorageList* storages,
                                       tcx_options* options, tcx_session_event_callback callback,
                                       void* context, const char* name)
    : TCXAnalysisStrategy(engine, storages, options, callback, context, name) {
  // The maps hold bare pointers and this class's destructor does not run when its constructor
  // throws, so the detectors registered so far are deleted here.
  try {
    icu::ICharsetDetector* charsetDetector = engine != nullptr ? engine->charsetDetector : nullptr;
    icu::ICharsetConverterFactory* converters =
        engine != nullptr ? engine->converterFactory : nullptr;
    adopt<TCXDetector>(detectors_, kHttpDetectorName,
                       std::make_unique<HTTPDetector>(tracer(), charsetDetector, converters));
    adopt<TCXTransformer>(transformers_, kCharsetTransformerName,
                          std::make_unique<CharsetTransformer>(converters));
  } catch (...) {
    for (auto& entry : detectors_) delete entry.second;
    detectors_.clear();
    throw;
  }
}

// This also runs when a derived constructor throws, as this base is complete by then; a derived
// class need not delete what it has registered.
ExtendableStrategy::~ExtendableStrategy() {
  for (auto& entry : analysers_) delete entry.second;
  analysers_.clear();
  for (auto& entry : detectors_) delete entry.second;
  detectors_.clear();
  for (auto& entry : transformers_) delete entry.second;
  transformers_.clear();
}

TCXDetector* ExtendableStrategy::findDetector(const char* name) const {
  return Find(detectors_, name);
}

TCXTransformer* ExtendableStrategy::findTransformer(const char* name) const {
  return Find(transformers_, name);
}

TCXAnalyser* ExtendableStrategy::findAnalyser(const char* name) const {
  return Find(analysers_, name);
}

void ExtendableStrategy::traceDetail(const char* text) const {
  if (!tracing()) return;
  ml::TraceMessage message;
  message << name_ << text;
  trace(message.c_str(), ml::kTraceDetail);
}

void ExtendableStrategy::traceId(const char* text, std::uint32_t id) const {
  if (!tracing()) return;
  ml::TraceMessage message;
  message << name_ << text << "[";
  message.appendNumber(id, "%u");
  message << "]";
  trace(message.c_str(), ml::kTraceDetail);
}

// Judges the type guessed at the latest CHUNK_FIRST. finishChunk does not clear it, so it holds
// until the next stream begins.
bool ExtendableStrategy::isResponseType() const {
  return isResponsePseudoType(chunkType_.data(), chunkType_.size());
}

// Type and subtype are compared whole and case-sensitively, so the value must come without
// parameters: "text/html" is found, "text/html; charset=utf-8" is not.
bool ExtendableStrategy::isUnsupportedMimeType(const std::string& contentType) const {
  if (contentType.empty() || mimeTable_ == nullptr) return true;
  const std::size_t slash = contentType.find('/');
  if (slash == std::string::npos) return true;
  const std::string type = contentType.substr(0, slash);
  const std::string subtype = contentType.substr(slash + 1);
  // Stepping by kMimeRowSize moves to the next row of the table. A type may have more than one
  // row, so a missing subtype does not end the search.
  for (const char* const* row = *mimeTable_; row[0] != nullptr; row += kMimeRowSize) {
    if (type != row[0]) continue;
    for (std::size_t i = 1; i < kMimeRowSize && row[i] != nullptr; ++i) {
      if (subtype == row[i]) return false;
    }
  }
  return true;
}

TCX_ERROR ExtendableStrategy::processContent(const char* url, const char* data,
                                             std::uint32_t length, int phase) {
  traceDetail(" : content analysis on provided chunk");
  // An empty chunk in the middle of a stream changes nothing. CHUNK_NONE and CHUNK_LAST go on even
  // without data, because they still have to clear the stages.
  if (phase != CHUNK_NONE && phase != CHUNK_LAST && (data == nullptr || length == 0)) {
    return TCX_FALSE;
  }
  chunkProperties_.clear();
  // Tested before the first chunk is prepared, so a flag set by the URL pass skips the whole
  // stream, its first chunk included.
  if (skipChunks_) {
    traceDetail(" : skipping all chunks");
    return finishChunk(TCX_NO_DATA, phase);
  }
  if (phase == CHUNK_FIRST) {
    const TCX_ERROR prepared = prepareFirstChunk(data, length);
    // finishChunk only passes the result through for CHUNK_FIRST. The later chunks end early
    // through skipChunks_, which prepareFirstChunk has set.
    if (prepared == TCX_NO_DATA) return finishChunk(TCX_NO_DATA, CHUNK_FIRST);
    if (prepared != TCX_OK) return prepared;
  }
  TCX_ERROR result = detectHttp(data, length, phase);
  if (result != TCX_OK) return result;

  IString* converted = nullptr;
  result = transformCharset(data, length, &converted, phase);
  // Takes ownership before the result is checked, so the text is freed on every path out.
  const std::unique_ptr<IString> text(converted);
  if (result != TCX_OK) {
    // The stages are cleared if this was the last chunk, and the caller gets TCX_FAILED whatever
    // the transformer answered.
    finishChunk(result, phase);
    return TCX_FAILED;
  }
  // In phase CHUNK_NONE the HTTP and charset steps do nothing, so bytes is null and size is 0 from
  // here on.
  const char* bytes = text != nullptr ? text->data() : nullptr;
  const std::size_t size = text != nullptr ? text->size() : 0;
  if ((phase == CHUNK_FIRST || phase == CHUNK_NEXT) && size == 0) {
    // Nothing to read yet (a header alone, or a character still incomplete):
    // the scripts wait for text, and the URL waits with them.
    if (url != nullptr) deferredUrl_ = url;
    return TCX_FALSE;
  }
  std::string deferredUrl;
  // A URL put off by a chunk without text is used once, by the next call that comes without its
  // own. The swap empties the member, and the local string keeps the characters alive until this
  // call returns.
  if (url == nullptr && !deferredUrl_.empty()) {
    deferredUrl.swap(deferredUrl_);
    url = deferredUrl.c_str();
  }
  result = detectExtendable(url, bytes, size, phase);
  if (result == TCX_OK) return finishChunk(analyseContent(url, bytes, size, phase), phase);
  // Other results go back as they are, with the stages left uncleared.
  if (result == TCX_FAILED || result == TCX_NO_DATA) return finishChunk(result, phase);
  return result;
}

// Passes result through unchanged, so callers can return it directly; the clearing happens only in
// phases CHUNK_NONE and CHUNK_LAST.
TCX_ERROR ExtendableStrategy::finishChunk(TCX_ERROR result, int phase) {
  if (phase != CHUNK_NONE && phase != CHUNK_LAST) return result;
  for (auto& entry : analysers_) entry.second->clear();
  if (isResponseType()) {
    if (TCXDetector* http = findDetector(kHttpDetectorName)) http->clear();
  }
  if (TCXDetector* extendable = findDetector(kExtendableDetectorName)) extendable->clear();
  for (auto& entry : transformers_) entry.second->clear();
  // CHUNK_NONE leaves the flag alone, so a decision to skip made in the URL pass is still there
  // when the content chunks arrive.
  if (phase == CHUNK_LAST) skipChunks_ = false;
  analysedBytes_ = 0;
  deferredUrl_.clear();
  return result;
}

TCX_ERROR ExtendableStrategy::prepareFirstChunk(const char* data, std::uint32_t length) {
  chunkType_ = guessHttpPseudoType(data, length);
  if (tracing()) {
    ml::TraceMessage message;
    message << name_ << " : get mime type [" << chunkType_ << "]";
    trace(message.c_str(), ml::kTraceDetail);
  }
  if (!isResponseType()) {
    if (tracing()) {
      ml::TraceMessage message;
      message << name_ << " : cannot analyse current mime type [" << chunkType_ << "]";
      trace(message.c_str(), ml::kTraceDetail);
    }
    // Covers the rest of the stream: the chunks that follow are not sent to any detector.
    skipChunks_ = true;
    return TCX_NO_DATA;
  }
  TCXDetector* http = findDetector(kHttpDetectorName);
  if (http == nullptr) {
    traceDetail(" : failed to get http detector");
    return TCX_FAILED;
  }
  // Resetting comes first, so it cannot undo the settings made below.
  http->reset();
  Wmc record;
  // One record serves all the settings. The lambda changes only the id, so the matching field must
  // be filled before each call; fields filled for an earlier id are not cleared.
  const auto set = [&](std::uint32_t id) {
    record.id = id;
    if (http->setProperty(&record) == TCX_OK) return true;
    traceId(" : failed to set http detector wmc ", id);
    return false;
  };
  record.text = kDefaultContentType;
  if (!set(WMC_DEFAULT_CONTENT_TYPE)) return TCX_FAILED;
  record.text = kUtf8;
  if (!set(WMC_DEFAULT_CHARSET)) return TCX_FAILED;
  record.number = kHttpSizeThreshold;
  if (!set(WMC_SIZE_THRESHOLD)) return TCX_FAILED;
  record.number = kHttpDetectionThreshold;
  if (!set(WMC_DETECTION_THRESHOLD)) return TCX_FAILED;
  record.text = chunkType_;
  if (!set(WMC_CHUNK_TYPE)) return TCX_FAILED;

  TCXDetector* extendable = findDetector(kExtendableDetectorName);
  if (extendable == nullptr) {
    traceDetail(" : failed to get ext detector");
    return TCX_FAILED;
  }
  Wmc threshold;
  threshold.id = WMC_SIZE_THRESHOLD;
  // The limit comes from a virtual method, so the derived strategy decides it; CATStrategy gives
  // 8192.
  threshold.number = getDetectionSizeThreshold();
  if (extendable->setProperty(&threshold) != TCX_OK) {
    traceId(" : failed to set ext detector wmc ", threshold.id);
    return TCX_FAILED;
  }
  for (auto& entry : transformers_) entry.second->reset();
  for (auto& entry : analysers_) entry.second->reset();
  // A stream may be dropped without a CHUNK_LAST. Starting over here gives the new one its full
  // text allowance and keeps the old one's URL out of it.
  analysedBytes_ = 0;
  deferredUrl_.clear();
  return TCX_OK;
}

TCX_ERROR ExtendableStrategy::detectHttp(const char* data, std::uint32_t length, int phase) {
  if (phase == CHUNK_NONE) return TCX_OK;
  TCXDetector* http = findDetector(kHttpDetectorName);
  if (!isResponseType() || http == nullptr) {
    traceDetail(" : failed to set proper http detector");
    return TCX_FAILED;
  }
  const TCX_ERROR result =
      phase == CHUNK_LAST ? http->finish(data, length) : http->processChunk(data, length);
  // The content type is asked for only once the detector answers TCX_OK; any other answer ends
  // this call unchanged.
  if (result != TCX_OK) return result;
  Wmc record;
  if (!getSetting(http, record, WMC_CONTENT_TYPE, " : failed to get detector wmc "))
    return TCX_FAILED;
  if (isUnsupportedMimeType(record.text)) {
    // Must be set before finishChunk, which clears it again at CHUNK_LAST. In the other order the
    // flag would stay on and the next stream would be skipped.
    skipChunks_ = true;
    std::string dropped;
    http->takeContent(&dropped);
    return finishChunk(TCX_NO_DATA, phase);
  }
  return TCX_OK;
}

TCX_ERROR ExtendableStrategy::transformCharset(const char* data, std::uint32_t length,
                                               IString** out, int phase) {
  if (phase == CHUNK_NONE) return TCX_OK;
  TCXDetector* http = findDetector(kHttpDetectorName);
  if (!isResponseType() || http == nullptr) {
    traceDetail(" : failed to set proper http detector");
    return TCX_FAILED;
  }
  TCXTransformer* transformer = findTransformer(kCharsetTransformerName);
  if (transformer == nullptr) {
    traceDetail(" : failed to get charset in transformer");
    return TCX_FAILED;
  }
  Wmc record;
  // The same record carries the charset from the HTTP detector to the transformer, so its text
  // must not change between the two calls.
  if (!getSetting(http, record, WMC_CHARSET, " : failed to get detector wmc ")) return TCX_FAILED;
  if (!setSetting(transformer, record, WMC_SOURCE_CHARSET, " : failed to set transformer wmc "))
    return TCX_FAILED;
  record.text = kUtf8;
  if (!setSetting(transformer, record, WMC_TARGET_CHARSET, " : failed to set transformer wmc "))
    return TCX_FAILED;
  std::string collected;
  // Text the detector has held back replaces data as the input; without any, the current chunk is
  // converted directly. input may point into collected, which therefore has to outlive the
  // conversion.
  const bool handed = http->takeContent(&collected) == TCX_OK;
  const char* input = handed ? collected.data() : data;
  const std::size_t size = handed ? collected.size() : length;
  const TCX_ERROR result = phase == CHUNK_LAST ? transformer->finish(input, size, out)
                                               : transformer->transform(input, size, out);
  if (result != TCX_OK) {
    traceDetail(" : charset transformation failed");
    return result;
  }
  return TCX_OK;
}

// Tells the extendable detector the pseudo type on each call, but the URL only when processContent
// has one, its own or a deferred one.
TCX_ERROR ExtendableStrategy::detectExtendable(const char* url, const char* bytes, std::size_t size,
                                               int phase) {
  TCXDetector* extendable = findDetector(kExtendableDetectorName);
  if (extendable == nullptr) {
    traceDetail(" : failed to get ext detector");
    return TCX_FAILED;
  }
  Wmc record;
  record.text = chunkType_;
  if (!setSetting(extendable, record, WMC_CHUNK_TYPE, " : failed to set ext detector wmc "))
    return TCX_FAILED;
  if (url != nullptr) {
    record.text = url;
    if (!setSetting(extendable, record, WMC_URL, " : failed to set ext detector wmc "))
      return TCX_FAILED;
  }
  // The detector collects at most 1 MiB: a larger text is cut there.
  const std::uint32_t size32 = static_cast<std::uint32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
  return phase == CHUNK_LAST ? extendable->finish(bytes, size32)
                             : extendable->processChunk(bytes, size32);
}

TCX_ERROR ExtendableStrategy::analyseContent(const char* url, const char* bytes, std::size_t size,
                                             int phase) {
  TCXDetector* extendable = findDetector(kExtendableDetectorName);
  if (extendable == nullptr) {
    traceDetail(" : failed to get ext detector");
    return TCX_FAILED;
  }
  Wmc record;
  if (!getSetting(extendable, record, WMC_CONTENT_TYPE, " : failed to get ext detector wmc "))
    return TCX_FAILED;
  // Copied out because record is reused for other settings before the id is passed on.
  const std::string scriptId = record.text;
  // No script is named for this content, so the collected text is thrown away and the rest of the
  // stream skipped. The answer is TCX_OK, not a failure.
  if (scriptId.empty()) {
    skipChunks_ = true;
    std::string dropped;
    extendable->takeContent(&dropped);
    return TCX_OK;
  }
  TCXAnalyser* analyser = findAnalyser(kAnalyserName);
  if (analyser == nullptr) {
    traceDetail(" : failed to get analyser");
    return TCX_FAILED;
  }
  // Only HTTP/1.0 responses pass their content length on; the record goes to the analyser just as
  // the HTTP detector filled it.
  if (isChunkType(kPseudoTypeResponse10)) {
    TCXDetector* http = findDetector(kHttpDetectorName);
    if (http == nullptr) {
      traceDetail(" : failed to get proper http detector");
      return TCX_FAILED;
    }
    if (!getSetting(http, record, WMC_CONTENT_LENGTH, " : failed to get http detector wmc "))
      return TCX_FAILED;
    if (analyser->setProperty(&record) != TCX_OK) {
      traceId(" : failed to set analyser wmc ", record.id);
      return TCX_FAILED;
    }
  }
  record.text = chunkType_;
  if (!setSetting(analyser, record, WMC_CHUNK_TYPE, " : failed to set analyser wmc "))
    return TCX_FAILED;
  record.text = scriptId;
  if (!setSetting(analyser, record, WMC_SCRIPT_ID, " : failed to set analyser wmc "))
    return TCX_FAILED;
  // The last of the settings; all of them have to be in place before processChunk is called below.
  if (configureAnalyser(url) != TCX_OK) return TCX_FAILED;

  TCX_ERROR result = TCX_FALSE;
  bool capped = false;
  // A std::exception thrown while the text is analysed becomes TCX_FAILED here; other exception
  // types pass through.
  try {
    std::string content;
    // Text collected during detection goes to the analyser in one piece and stands in for bytes.
    // When nothing was collected, the current chunk is used.
    const bool handed = extendable->takeContent(&content) == TCX_OK;
    const char* text = handed ? content.data() : bytes;
    std::size_t textSize = handed ? content.size() : size;
    // With no text the analyser is left out and the result stays TCX_FALSE, except at CHUNK_LAST,
    // where it is called even with nothing to read.
    if (handed || (text != nullptr && textSize != 0) || phase == CHUNK_LAST) {
      // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes of room, a text
      // of 25 is cut to 10 or slightly less, so that no character is split.
      const std::uint64_t room = kMaxAnalysedText - std::min(analysedBytes_, kMaxAnalysedText);
      if (textSize > room) {
        textSize = CutAtCharacter(text, textSize, static_cast<std::size_t>(room));
        capped = true;
      }
      analysedBytes_ += textSize;
      result = analyser->processChunk(text, textSize, &chunkProperties_,
                                      static_cast<std::uint32_t>(phase));
    }
  } catch (const std::exception& e) {
    if (tracing()) {
      ml::TraceMessage message("Got high level exception: ");
      message.append(e.what());
      trace(message.c_str(), ml::kTraceError);
    }
    return TCX_FAILED;
  }
  record.id = WMC_SKIP_CHUNKS;
  // If the analyser cannot answer, the flag keeps its value.
  if (analyser->getProperty(&record) == TCX_OK) skipChunks_ = record.flag != 0;
  // Comes after the analyser's own flag has been read; otherwise that value could switch skipping
  // off again once the limit is reached.
  if (capped) {
    if (tracing()) {
      ml::TraceMessage message;
      message << name_ << " : analysed text reached [";
      message.appendNumber64(kMaxAnalysedText);
      message << "] bytes";
      trace(message.c_str(), ml::kTraceDetail);
    }
    skipChunks_ = true;
  }
  return result;
}

}  // namespace tarnex::tcx
