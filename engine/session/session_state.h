// The session states. Feeding calls are accepted in states 1-3; a URL check
// may come at any time after a successful start and begins anew.
//
//   0 a URL was checked, no content may follow (also right after start)
//   1 ready for the first content chunk
//   2 the first chunk was processed
//   3 later chunks were processed
//   4 end of data

#ifndef RZK_ENGINE_SESSION_SESSION_STATE_H_
#define RZK_ENGINE_SESSION_SESSION_STATE_H_

#include <cstdint>

namespace tarnex::tcx {

enum SessionState : std::uint32_t {
  kStateUrlChecked = 0,
  kStateReady = 1,
  kStateFirstChunk = 2,
  kStateNextChunks = 3,
  kStateEndOfData = 4,
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SESSION_SESSION_STATE_H_
