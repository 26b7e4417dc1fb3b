// How a legacy mask's symbols divide into a host part and a path, and how
// the path is rewritten so that one stored pattern (with its head and tail
// variants) covers the URLs the mask means.
//
// Pure function; thread-safe.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_MASK_SPLIT_H_
#define RZK_URL_DATABASE_MASK_LEGACY_MASK_SPLIT_H_

#include <cstddef>
#include <vector>

#include "url_database/mask/legacy/mask_symbols.h"

namespace um {
namespace db {
namespace mask {

// Positions are indexes into the mask's symbol sequence, except tailStart,
// which indexes the rewritten path.
struct MaskSplit {
  size_t begin = 0;      // first symbol of the host part (a leading '.' skipped)
  size_t hostStart = 0;  // start of the head variant: begin, or begin + 2 after '*.'
  size_t split = 0;      // the first `/` literal, or the end: the host part ends here
  size_t tailStart = 0;  // start of a final "/*" the tail variant leaves off; else path size
};

// Splits the non-empty sequence `symbols` and writes the rewritten path into
// `path` (replacing its contents).
MaskSplit SplitMask(const std::vector<Symbol>& symbols, std::vector<Symbol>* path);

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_MASK_SPLIT_H_