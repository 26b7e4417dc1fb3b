// The session handle's record. See engine/tcx.h for the calls and
// engine/session/session_state.h for the state machine.

#ifndef RZK_ENGINE_SESSION_SESSION_RECORD_H_
#define RZK_ENGINE_SESSION_SESSION_RECORD_H_

#include <cstdint>
#include <vector>

#include "engine/core/options.h"
#include "engine/session/property_entry.h"
#include "engine/storage/storage.h"
#include "engine/tcx.h"

namespace tarnex::tcx {
class TCXAnalysisStrategy;
}

// Phases of a content call.
enum {
  CHUNK_NONE = 0,
  CHUNK_FIRST = 2,
  CHUNK_NEXT = 3,
  CHUNK_LAST = 4,
};

struct tcx_session {
  tcx_engine* engine = nullptr;
  std::vector<tcx_db*> dbs;             // not owned
  tarnex::tcx::StorageList storages;    // the storage of each handle, not owned
  tcx_options* options = nullptr;       // owned copy of the engine's
  tarnex::tcx::TCXAnalysisStrategy* strategy = nullptr;  // owned; null until start
  std::uint32_t state = 0;
  std::uint32_t verdict = 5;
  tcx_session_event_callback callback = nullptr;
  void* context = nullptr;
  tarnex::tcx::PropertyList* results = nullptr;  // owned; made at start
  // Set by a start whose strategy was made and whose init answered 0, 1 or
  // 9; feeding calls answer 1 without it.
  bool started = false;
};

#endif  // RZK_ENGINE_SESSION_SESSION_RECORD_H_
