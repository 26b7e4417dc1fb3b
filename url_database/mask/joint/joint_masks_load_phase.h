// JointMasksLoadPhaseTemporals: what a joint URL-mask engine gathers while
// images are loaded, until its commit.
//
// Every mask is split into host and path parts (mask_parts.h). Each part is
// reduced to a key: kEmptyPartKey for no symbols, kAnyPartKey for exactly
// `*`, else the id of the part's sequence in the host or the path trie. The
// joint table maps (host key, path key) to the index of the first mask that
// gave that pair; later masks with the same pair are never reported.
//
// Black engines also queue one unique-set index per mask, in mask order,
// kept in step with the masks actually loaded.
//
// Created by JointURLMasks::CreateLoadPhaseData, owned by the database, and
// destroyed after commit; its arena blocks go back on destruction.
// Not thread-safe.

#ifndef RZK_URL_DATABASE_MASK_JOINT_JOINT_MASKS_LOAD_PHASE_H_
#define RZK_URL_DATABASE_MASK_JOINT_JOINT_MASKS_LOAD_PHASE_H_

#include <cstdint>
#include <map>

#include "url_database/load/arena_chunk_chain.h"
#include "url_database/load/load_arena.h"
#include "url_database/mask/joint/joint_trie.h"
#include "url_database/mask/joint/mask_parts.h"
#include "url_database/mask/url_masks.h"

namespace um {
namespace db {
namespace mask {

class JointMasksLoadPhaseTemporals : public URLMasksI::LoadPhaseData {
 public:
  static constexpr uint32_t kEmptyPartKey = 0xFFFFFFFF;
  static constexpr uint32_t kAnyPartKey = 0xFFFFFFFE;

  explicit JointMasksLoadPhaseTemporals(LoadArena& arena);
  ~JointMasksLoadPhaseTemporals() override = default;

  // Records mask `maskIndex` under (host, path), (host variant, path),
  // (host, short path) and (host variant, short path), as far as they
  // exist and differ, computing each path key before its host key.
  void AddMask(const joint::MaskParts& parts, uint32_t maskIndex);

  // Queues the unique-set index of the next black mask.
  void AppendSetIndex(uint32_t index);

  // Ordered by host key, then path key (unsigned); the mask index of the
  // first mask that gave the pair.
  using JointTable = std::map<uint32_t, std::map<uint32_t, uint32_t>>;

  joint::JointTrie hostTrie;
  joint::JointTrie pathTrie;
  JointTable jointTable;
  ArenaChunkChain setIndexes;  // u32 values, one per black mask
  uint32_t setIndexCount = 0;
  uint32_t maxSetIndex = 0;
  LoadArena& arena;

 private:
  uint32_t KeyOf(joint::JointTrie& trie, const joint::SymbolVector& part);
  void Insert(const joint::SymbolVector& host, const joint::SymbolVector& path, uint32_t maskIndex);
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_JOINT_MASKS_LOAD_PHASE_H_