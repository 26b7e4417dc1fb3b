// The abstract database a tcx_db wraps.
//
// Loading happens from one thread before any session uses the storage;
// match may then be called from several sessions at once and only reads the
// loaded data. Exceptions from match (a URL that cannot be parsed, memory)
// pass to the caller.

#ifndef RZK_ENGINE_STORAGE_STORAGE_H_
#define RZK_ENGINE_STORAGE_STORAGE_H_

#include <cstddef>
#include <vector>

#include "engine/storage/match_result.h"
#include "engine/tcx.h"

namespace tarnex::tcx {

enum MatchMode : int {
  TCX_MATCH_URL = 1,      // text is a NUL-terminated URL; length unused
  TCX_MATCH_KEYWORD = 2,  // keywords in text[0, length)
  TCX_MATCH_SCRIPT = 3,   // text[0, length) is a script id
};

class TStorage {
 public:
  virtual ~TStorage() = default;
  // One piece of the image, in order; lastPiece completes the load.
  virtual TCX_ERROR load(const void* data, std::size_t size, bool lastPiece) = 0;
  // TCX_DB_LEGACY or TCX_DB_SCRIPTS.
  virtual int getType() = 0;
  // 0 when something was found; the base answers TCX_NO_MATCH and leaves out
  // alone.
  virtual TCX_ERROR match(const char* text, int length, int mode, MatchResultList* out) {
    return TCX_NO_MATCH;
  }
};

// A session's storages, in the order of its database handles (not owned).
typedef std::vector<TStorage*> StorageList;

// The storage of a database kind, or null for an unknown kind. Throws what
// the storage's constructor throws.
TStorage* createStorage(int kind, tcx_engine* engine);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_STORAGE_H_
