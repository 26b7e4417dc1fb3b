// The database handle's record: the engine it was made for (not owned) and
// its storage (owned; null for a kind that makes none).

#ifndef RZK_ENGINE_CORE_DB_RECORD_H_
#define RZK_ENGINE_CORE_DB_RECORD_H_

#include "engine/tcx.h"

namespace tarnex::tcx {
class TStorage;
}

struct tcx_db {
  tcx_engine* engine = nullptr;
  tarnex::tcx::TStorage* storage = nullptr;
};

#endif  // RZK_ENGINE_CORE_DB_RECORD_H_
