// The load-phase data of a LegacyURLMasks engine: the pattern records of
// every loaded mask, the store of their encoded sequences, the black masks'
// queued set indexes and the scratch buffers reused for every mask.
//
// AddMask turns the current mask (split into host part and rewritten path)
// into its patterns; AddPattern stores one sequence and appends its records:
// the full pattern, then, when the sequence ends in a tail "/*" that may be
// left off, the tail-less variant (and its head variant), and, when it
// starts with a head "*." that may be left off, the head variant.
//
// Created by the engine in shared ownership and held by the database until
// it drops its load phase; the destructor gives every arena block back. Not
// thread-safe.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_LEGACY_LOAD_PHASE_DATA_H_
#define RZK_URL_DATABASE_MASK_LEGACY_LEGACY_LOAD_PHASE_DATA_H_

#include <cstdint>
#include <vector>

#include "url_database/load/arena_chunk_chain.h"
#include "url_database/load/load_arena.h"
#include "url_database/mask/legacy/legacy_url_masks.h"
#include "url_database/mask/legacy/mask_symbols.h"
#include "url_database/mask/legacy/pattern_record.h"
#include "url_database/mask/legacy/pattern_records.h"
#include "url_database/mask/legacy/symbol_store.h"

namespace um {
namespace db {
namespace mask {

class LegacyURLMasks::LoadPhaseData : public URLMasksI::LoadPhaseData {
 public:
  explicit LoadPhaseData(LoadArena& arena);
  ~LoadPhaseData() override = default;

  // Adds the patterns of the current mask (currentMaskId, currentHostOnly):
  // [begin, split) is the host part, hostStart the start of its head
  // variant, [pathBegin, pathEnd) the rewritten path with its tail from
  // tailStart. Throws like AddPattern.
  void AddMask(const Symbol* begin, const Symbol* hostStart, const Symbol* split,
               const Symbol* pathBegin, const Symbol* pathEnd, const Symbol* tailStart);

  // Stores [first, last) and appends its records for `maskId`; head =
  // headStart - first, tail length = last - tailStart. Fails before it
  // stores anything: a head above 7 is std::out_of_range "mask head offset
  // range error", an empty sequence std::invalid_argument "empty mask", a
  // sequence longer than the 28-bit count db::Error BadData.
  void AddPattern(const Symbol* first, const Symbol* headStart, const Symbol* tailStart,
                  const Symbol* last, uint32_t maskId);

  // AddPattern of [first, prefixEnd) and then of [first, last), neither
  // with a tail, both with head headStart - first, over one stored
  // sequence; both must store alike (escaped or not). Fails like AddPattern
  // of the longer, before it stores anything.
  void AddPrefixAndPattern(const Symbol* first, const Symbol* headStart, const Symbol* prefixEnd,
                           const Symbol* last, uint32_t maskId);

  // Queues the set index of the mask that is about to get its id.
  void QueueSetIndex(uint32_t index) {
    setIndexQueue.AppendU32(index);
    ++setIndexCount;
    if (index > setIndexLargest) setIndexLargest = index;
  }

  PatternRecords records;
  SymbolStore symbolStore;
  // The black masks' unique-set indexes, one per mask id, in id order.
  ArenaChunkChain setIndexQueue;
  uint32_t setIndexCount = 0;
  uint32_t setIndexLargest = 0;
  LoadArena& arena;
  std::vector<Symbol> symbolBuffer;
  std::vector<Symbol> defaultPath;
  std::vector<Symbol> pathBuffer;
  std::vector<Symbol> patternBuffer;
  uint32_t currentMaskId = 0;
  bool currentHostOnly = false;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_LEGACY_LOAD_PHASE_DATA_H_