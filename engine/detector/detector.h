// The detector interface: looks at the start of a response and decides
// something about it before the analysers run. Results are TCX_ERROR values.
// A detector belongs to one session.

#ifndef RZK_ENGINE_DETECTOR_DETECTOR_H_
#define RZK_ENGINE_DETECTOR_DETECTOR_H_

#include <cstdint>
#include <string>

#include "engine/analyser/wmc.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

class TCXDetector {
 public:
  virtual ~TCXDetector() = default;
  virtual TCX_ERROR reset() { return clear(); }
  virtual TCX_ERROR processChunk(const char* data, std::uint32_t size) = 0;
  virtual TCX_ERROR finish(const char* data, std::uint32_t size) = 0;
  // Hands over the collected content; 0 when content was handed over.
  virtual TCX_ERROR takeContent(std::string* out) = 0;
  virtual TCX_ERROR clear() = 0;
  virtual TCX_ERROR setProperty(const Wmc* record) { return TCX_OK; }
  virtual TCX_ERROR getProperty(Wmc* record) { return TCX_OK; }
  virtual const char* getName() = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_DETECTOR_DETECTOR_H_
