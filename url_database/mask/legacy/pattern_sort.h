// The commit-time order of a legacy engine's pattern records, and a packed
// copy of sorted records for the trie build.
//
// SortPatterns sorts records by pattern (ComparePatterns) and keeps one
// record of every pattern: of the least mask id, the first in input order
// (as a stable sort by pattern and mask id followed by std::unique would).
// It is a stable MSD radix sort over 14-symbol keys computed once, in input
// order, as the first digit (the first symbol) places the records in their
// buckets; a digit of a large range groups several symbols, so that ranges
// shrink about as fast at a million records as at a thousand. Only records
// that share their first 14 symbols read their scattered symbol bytes
// again; small ranges are sorted by insertion. Memory: in `scratch`, 32
// bytes a record (or what the pack of the records takes, when more); 32 a
// record of the largest first-symbol bucket, in the records' own storage
// while the items hold their copies (in `scratch` when that bucket holds
// more than half the records).
//
// PackPatterns copies the patterns of sorted records, one after another in
// record order, into `scratch` and gives packed records over the copies
// (head 0, same codes, same mask ids), in `scratch` before the copies: a
// walk of records in order then reads memory in order. The sort reserves
// room for the pack of its result as well, so the pack touches no new
// pages.
// The result lives in `scratch` until its next Reserve.
//
// Throw std::bad_alloc (SortPatterns also std::length_error for 2^32
// records or more) and leave the records as they were (the scratch's
// contents are lost); thread-compatible (plain functions over the caller's
// vectors and scratch).

#ifndef RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_
#define RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "url_database/mask/legacy/pattern_record.h"
#include "url_database/mask/legacy/pattern_scratch.h"

namespace um {
namespace db {
namespace mask {

void SortPatterns(std::vector<PatternRecord>& records, PatternScratch& scratch);
// With a scratch of its own.
void SortPatterns(std::vector<PatternRecord>& records);
// Over the n records at `records`: the kept ones end at the front, in
// order; answers how many.
size_t SortPatterns(PatternRecord* records, size_t n, PatternScratch& scratch);

struct PackedPatterns {
  std::span<const PatternRecord> records;
  std::span<const uint8_t> bytes;  // the copies, one after another
};

PackedPatterns PackPatterns(std::span<const PatternRecord> records, PatternScratch& scratch);

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SORT_H_
