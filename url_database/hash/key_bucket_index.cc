#include "url_database/hash/key_bucket_index.h"

#include <new>
#include <utility>

namespace um {
namespace db {

// ceil(b * 2^64 / lines), saturated.
uint64_t KeyBucketIndex::LowestKeyOf(size_t b, size_t lines) {
  const unsigned __int128 low = ((static_cast<unsigned __int128>(b) << 64) + lines - 1) /
                                static_cast<unsigned __int128>(lines);
  return low > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(low);
}

size_t KeyBucketIndex::LinesFor(size_t count) {
  if (count < kMinKeys || count > UINT32_MAX) return 0;
  return (count + kKeysPerLine - 1) / kKeysPerLine;
}

void KeyBucketIndex::Build(const uint64_t* keys, size_t count) {
  lines_.clear();
  lines_.shrink_to_fit();
  lineCount_ = 0;
  count_ = 0;
  const size_t n = LinesFor(count);
  if (n == 0) return;
  decltype(lines_) lines;
  try {
    lines.resize(n + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Every key's bucket is below n: the last line only marks the end.
  size_t i = 0;
  for (size_t b = 0; b <= n; ++b) {
    KeyLine& line = lines[b];
    line = KeyLine{};
    line.first = static_cast<uint32_t>(i);
    size_t keysInLine = 0;
    while (i < count && BucketOf(keys[i], n) == b) {
      if (keysInLine < KeyLine::kPrintsPerLine) line.prints[keysInLine] = PrintOf(keys[i]);
      ++keysInLine;
      ++i;
    }
    line.count = keysInLine < KeyLine::kCountSaturated ? static_cast<uint16_t>(keysInLine)
                                                       : KeyLine::kCountSaturated;
  }
  lines_ = std::move(lines);
  lineCount_ = n;
  count_ = count;
}

KeyRange KeyBucketIndex::RangeOfLine(const KeyLine* line) const {
  const size_t b = static_cast<size_t>(line - lines_.data());
  const size_t first = line->first;
  const size_t last = line->count < KeyLine::kCountSaturated ? first + line->count : line[1].first;
  const uint64_t low = LowestKeyOf(b, lineCount_);
  const uint64_t high = b + 1 < lineCount_ ? LowestKeyOf(b + 1, lineCount_) - 1 : UINT64_MAX;
  return KeyRange{first, last, low, high};
}

}  // namespace db
}  // namespace um
