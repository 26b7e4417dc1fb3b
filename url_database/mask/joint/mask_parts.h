// How the joint engine reads a mask: symbols, host part and path part.
//
// A mask's bytes become symbols in one left-to-right scan: a backslash makes
// the next byte a literal (a final lone backslash is a literal backslash),
// `*` is the any-run symbol, `?` the any-byte symbol, any other byte a
// literal (sign-extended, see packed_trie_build_node.h). The sequence is
// normalised as it is written: a `*` after a `*` is dropped and a `?` after
// a `*` takes its place, the `*` moving after it, so the trie walker never
// sees `**` or `*?`.
//
// The sequence is split at its first `/` literal into the host part (before)
// and the path part (after; absent without a `/`). A host part of 3 or more
// symbols loses a leading `.`, or else, when it starts with `*.`, gets a
// second variant without those two symbols. The path part is rewritten into
// a path and a short path: a path that ends in neither `*` nor `/` (or in a
// `/` not after a `*`) also covers everything below it (`/*` appended), the
// short path being the exact one; a path ending in `*` stays, a final `/*`
// also giving the short path without it and a final `*/*` being cut to its
// first `*`. No path, an empty one, `/` or `*` all become `*`.
//
// Pure functions; thread-safe.

#ifndef RZK_URL_DATABASE_MASK_JOINT_MASK_PARTS_H_
#define RZK_URL_DATABASE_MASK_JOINT_MASK_PARTS_H_

#include <cstdint>
#include <vector>

namespace um {
namespace db {
namespace mask {
namespace joint {

using SymbolVector = std::vector<int32_t>;

// Appends the normalised symbols of the mask bytes [begin, end).
void MaskToSymbols(const uint8_t* begin, const uint8_t* end, SymbolVector* symbols);

// The number of symbols MaskToSymbols would produce, without storing them.
uint64_t CountMaskSymbols(const uint8_t* begin, const uint8_t* end);

struct MaskParts {
  SymbolVector host;
  SymbolVector hostVariant;  // meaningful when hasHostVariant
  bool hasHostVariant = false;
  SymbolVector path;
  SymbolVector shortPath;
};

// Splits a normalised, non-empty sequence and rewrites its parts.
void SplitMask(const SymbolVector& symbols, MaskParts* parts);

}  // namespace joint
}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_JOINT_MASK_PARTS_H_