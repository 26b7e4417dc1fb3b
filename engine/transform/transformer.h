// The transformer interface: converts a response body chunk by chunk. The
// caller owns every IString handed out. A transformer belongs to one session.

#ifndef RZK_ENGINE_TRANSFORM_TRANSFORMER_H_
#define RZK_ENGINE_TRANSFORM_TRANSFORMER_H_

#include <cstddef>

#include "engine/analyser/wmc.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

class TCXTransformer {
 public:
  virtual ~TCXTransformer() = default;
  virtual TCX_ERROR reset() { return clear(); }
  virtual TCX_ERROR transform(const char* input, std::size_t size, IString** out) = 0;
  virtual TCX_ERROR finish(const char* input, std::size_t size, IString** out) = 0;
  virtual TCX_ERROR clear() = 0;
  virtual TCX_ERROR setProperty(const Wmc* record) = 0;
  virtual TCX_ERROR getProperty(Wmc* record) = 0;
  virtual const char* getName() = 0;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_TRANSFORM_TRANSFORMER_H_
