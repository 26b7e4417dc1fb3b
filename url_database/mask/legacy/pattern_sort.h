// The commit-time order of a legacy engine's pattern records, and a packed
// copy of sorted records for the trie build.
//
// SortPatterns sorts records by pattern (ComparePatterns), equal patterns by
// mask id, and keeps the first record of every pattern. Each record is
// compared through a 14-symbol key computed once, so a sort of millions of
// records reads their scattered symbol bytes again only for patterns that
// share their first 14 symbols.
//
// PackPatterns copies the patterns of sorted records, one after another in
// record order, into `bytes` and gives `packed` records over the copies
// (head 0, same codes, same mask ids): a walk of records in order then reads
// memory in order. The packed records point into `bytes`, which must
// outlive them and not change size.
//
// Throw std::bad_alloc; thread-compatible (plain functions over the
// caller's vectors).

#ifndef RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_
#define RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_

#include <cstdint>
#include <vector>

#include "url_database/mask/legacy/pattern_record.h"

namespace um {
namespace db {
namespace mask {

void SortPatterns(std::vector<PatternRecord>& records);

void PackPatterns(const std::vector<PatternRecord>& records, std::vector<uint8_t>& bytes,
                  std::vector<PatternRecord>& packed);

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_
