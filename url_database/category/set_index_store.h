// The load-phase store of the black URL keys' unique-set indexes, one per
// key in load order.
//
// While every key so far names one set the store keeps only (runValue,
// runCount) and takes no arena block; the first key naming another set ends
// the run: runCount copies of runValue go to the chain, then every later
// value. Append is all-or-nothing, so the store stays in step with the key
// array beside it. Not thread-safe.

#ifndef RZK_URL_DATABASE_CATEGORY_SET_INDEX_STORE_H_
#define RZK_URL_DATABASE_CATEGORY_SET_INDEX_STORE_H_

#include <cstdint>

#include "url_database/load/arena_chunk_chain.h"

namespace um {
namespace db {

class CategoryLinkView;

class SetIndexStore {
 public:
  explicit SetIndexStore(LoadArena& arena) : chain(arena, sizeof(uint32_t), sizeof(uint32_t)) {}

  // Appends the indexes named by the first n links of `links`. On any
  // failure (std::bad_alloc, a link beyond the view) nothing is appended.
  void Append(uint64_t n, const CategoryLinkView& links);

  // Back to the empty state, giving the chain's blocks back.
  void Reset();

  ArenaChunkChain chain;  // values, once the run has ended
  uint32_t count = 0;     // values in the chain
  uint32_t max = 0;       // largest value in the chain
  uint32_t runCount = 0;  // keys covered by the run while the chain is empty
  uint32_t runValue = 0;  // the index every key of the run names

 private:
  struct Saved {
    uint32_t count, max, runCount, runValue;
  };
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_CATEGORY_SET_INDEX_STORE_H_