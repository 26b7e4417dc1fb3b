/*
 * Turns split masks into key pairs: each part becomes a reserved key or a trie id, and a nested
 * map ties the pair to a mask index. One mask can give up to four pairs, all carrying its own
 * index.
 */
#include "url_database/mask/joint/joint_masks_load_phase.h"

#include "url_database/mask/packed_trie_build_node.h"

namespace um {
namespace db {
namespace mask {

JointMasksLoadPhaseTemporals::JointMasksLoadPhaseTemporals(LoadArena& arena)
    : setIndexes(arena, sizeof(uint32_t), sizeof(uint32_t)), arena(arena) {}

uint32_t JointMasksLoadPhaseTemporals::KeyOf(joint::JointTrie& trie,
                                             const joint::SymbolVector& part) {
  if (part.empty()) return kEmptyPartKey;
  // A lone `*` stays out of the trie, whereas `a*` is inserted and gets an id.
  if (part.size() == 1 && part[0] == kAnyRunSymbol) return kAnyPartKey;
  return trie.Insert(part.data(), part.size());
}

void JointMasksLoadPhaseTemporals::Insert(const joint::SymbolVector& host,
                                          const joint::SymbolVector& path, uint32_t maskIndex) {
  const uint32_t pathKey = KeyOf(pathTrie, path);
  const uint32_t hostKey = KeyOf(hostTrie, host);
  // If masks 3 and 7 both give pair (0, 2), emplace leaves 3 in place.
  jointTable[hostKey].emplace(pathKey, maskIndex);  // the first mask keeps the pair
}

void JointMasksLoadPhaseTemporals::AddMask(const joint::MaskParts& parts, uint32_t maskIndex) {
  const bool shortDiffers = parts.shortPath != parts.path;
  Insert(parts.host, parts.path, maskIndex);
  if (parts.hasHostVariant) Insert(parts.hostVariant, parts.path, maskIndex);
  if (shortDiffers) Insert(parts.host, parts.shortPath, maskIndex);
  if (parts.hasHostVariant && shortDiffers) Insert(parts.hostVariant, parts.shortPath, maskIndex);
}

void JointMasksLoadPhaseTemporals::AppendSetIndex(uint32_t index) {
  // Appending first means a throw leaves count and maximum matching the queued values.
  setIndexes.AppendU32(index);
  ++setIndexCount;
  if (index > maxSetIndex) maxSetIndex = index;
}

}  // namespace mask
}  // namespace db
}  // namespace um
