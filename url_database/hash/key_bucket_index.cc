/*
 * Builds and reads a bucket index over two sorted key arrays. Build walks both arrays once in key
 * order, and RangeOfLine turns a line back into positions and key bounds. Both rely on LowestKeyOf
 * being the exact inverse of BucketOf.
 */
#include "url_database/hash/key_bucket_index.h"

#include <new>
#include <utility>

namespace um {
namespace db {

// ceil(b * 2^64 / lines), saturated.
uint64_t KeyBucketIndex::LowestKeyOf(size_t b, size_t lines) {
  // Adding lines - 1 rounds the division up. For b equal to lines the result is 2^64, which does
  // not fit and is saturated.
  const unsigned __int128 low = ((static_cast<unsigned __int128>(b) << 64) + lines - 1) /
                                static_cast<unsigned __int128>(lines);
  return low > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(low);
}

size_t KeyBucketIndex::LinesFor(size_t count) {
  if (count < kMinKeys) return 0;
  // Rounds up: 256 keys give 269 / 14 = 19 lines.
  return (count + kKeysPerLine - 1) / kKeysPerLine;
}

void KeyBucketIndex::Build(const uint64_t* keys0, size_t count0, const uint64_t* keys1,
                           size_t count1) {
  // The old index is dropped first, so every early return leaves Covers false.
  lines_.clear();
  lines_.shrink_to_fit();
  lineCount_ = 0;
  count_[0] = count_[1] = 0;
  // Positions are stored in 32 bits.
  if (count0 > UINT32_MAX || count1 > UINT32_MAX) return;
  const size_t n = LinesFor(count0 + count1);
  if (n == 0) return;
  decltype(lines_) lines;
  try {
    lines.resize(n + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  const uint64_t* const keys[KeyLine::kSides] = {keys0, keys1};
  const size_t counts[KeyLine::kSides] = {count0, count1};
  size_t next[KeyLine::kSides] = {0, 0};
  // Every key's bucket is below n: the last line only marks the ends.
  for (size_t b = 0; b <= n; ++b) {
    KeyLine& line = lines[b];
    line = KeyLine{};
    size_t printed = 0;
    for (size_t side = 0; side < KeyLine::kSides; ++side) {
      size_t& i = next[side];
      line.first[side] = static_cast<uint32_t>(i);
      size_t inLine = 0;
      while (i < counts[side] && BucketOf(keys[side][i], n) == b) {
        // Keys past the 27th lose their fingerprint but are still counted, which makes Fits false.
        if (printed < KeyLine::kPrintsPerLine) line.prints[printed++] = PrintOf(keys[side][i]);
        ++inLine;
        ++i;
      }
      line.count[side] = inLine < KeyLine::kCountSaturated ? static_cast<uint8_t>(inLine)
                                                           : KeyLine::kCountSaturated;
    }
  }
  lines_ = std::move(lines);
  lineCount_ = n;
  count_[0] = count0;
  count_[1] = count1;
}

KeyRange KeyBucketIndex::RangeOfLine(const KeyLine* line, int side) const {
  const size_t b = static_cast<size_t>(line - lines_.data());
  const size_t first = line->first[side];
  // A saturated count hides the real one: 300 keys from position 1000 store 255, and the next
  // line's first, 1300, gives the end. The extra last line makes this work for the final bucket
  // too.
  const size_t last = line->count[side] < KeyLine::kCountSaturated ? first + line->count[side]
                                                                   : line[1].first[side];
  const uint64_t low = LowestKeyOf(b, lineCount_);
  const uint64_t high = b + 1 < lineCount_ ? LowestKeyOf(b + 1, lineCount_) - 1 : UINT64_MAX;
  return KeyRange{first, last, low, high};
}

}  // namespace db
}  // namespace um
