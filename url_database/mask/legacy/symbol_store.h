// The byte store of the encoded pattern sequences of a legacy engine's load
// phase: sequences are carved one after another from load-arena blocks,
// which the store keeps in a list of its own and gives back when destroyed.
//
// Not thread-safe: part of one engine's load-phase data.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_SYMBOL_STORE_H_
#define RZK_URL_DATABASE_MASK_LEGACY_SYMBOL_STORE_H_

#include <cstdint>

#include "url_database/load/load_arena.h"

namespace um {
namespace db {
namespace mask {

class SymbolStore {
 public:
  explicit SymbolStore(LoadArena& arena) : arena_(arena) {}
  SymbolStore(const SymbolStore&) = delete;
  SymbolStore& operator=(const SymbolStore&) = delete;
  ~SymbolStore();

  // `size` contiguous bytes, valid until the store is destroyed. When the
  // current block has less room, a new block is taken and the rest of the
  // current one is given up. Throws std::bad_alloc.
  uint8_t* Take(uint64_t size);

 private:
  LoadArena& arena_;
  uint8_t* cursor_ = nullptr;
  uint8_t* limit_ = nullptr;
  LoadArena::BlockList blocks_;
  uint64_t minimumRequest_ = 0;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_SYMBOL_STORE_H_