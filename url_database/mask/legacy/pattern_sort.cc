#include "url_database/mask/legacy/pattern_sort.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>

namespace um {
namespace db {
namespace mask {
namespace {

// Key symbols, 9 bits each: end 0, `*` 1, `?` 2, literal b 3 + b, in the
// order of the codes. A key word holds 7 symbols above a flag bit; the last
// word's flag tells that the pattern goes on past the key.
constexpr uint32_t kWordSymbols = 7;
constexpr uint32_t kKeyWords = 2;
constexpr uint32_t kKeySymbols = kKeyWords * kWordSymbols;
constexpr uint32_t kDigitValues = 3 + 256;

// Ranges shorter than this are sorted by insertion instead of by digit.
constexpr size_t kRadixMinimum = 48;

// How far ahead the pack prefetches.
constexpr size_t kPrefetchDistance = 16;

// A dropped item's first key word: a first word's flag bit is clear.
constexpr uint64_t kDropped = ~uint64_t{0};

// The bytes of a record's packed copy: its bitmap when escaped, its symbols.
uint64_t PackedSize(const PatternRecord& record) {
  const uint64_t n = record.length();
  return (record.escaped() ? (n + 7) / 8 : 0) + n;
}

uint64_t KeyCode(uint32_t code) { return code >= kCodeLiteral ? code - kCodeLiteral + 3 : code; }

struct SortItem {
  uint64_t key[kKeyWords];
  PatternRecord record;
};

static_assert(sizeof(SortItem) == 32, "a sort item is 32 bytes");

// The key of the record's symbols offset .. offset + kKeySymbols - 1.
// `used`, when given, gets the key's codes flagged.
void SetKey(SortItem& item, uint32_t offset, bool* used = nullptr) {
  const PatternRecord& record = item.record;
  const uint32_t length = record.length();
  const uint32_t n = length > offset ? std::min(length - offset, kKeySymbols) : 0;
  uint32_t codes[kKeySymbols] = {};
  if (n == 0) {
    // The pattern ended before the offset: all end symbols.
  } else if (!record.escaped()) {
    // Stored bytes order like the codes: wildcards 1 and 2, literals above.
    const uint8_t* bytes = record.symbols + record.head() + offset;
    for (uint32_t i = 0; i < n; ++i) codes[i] = bytes[i] + (bytes[i] > kStoredAnyByte ? 3 : 0);
  } else {
    for (uint32_t i = 0; i < n; ++i)
      codes[i] = static_cast<uint32_t>(KeyCode(record.CodeAt(offset + i)));
  }
  if (used != nullptr) {
    for (uint32_t i = 0; i < kKeySymbols; ++i) used[codes[i]] = true;
  }
  for (uint32_t w = 0; w < kKeyWords; ++w) {
    uint64_t word = 0;
    for (uint32_t i = 0; i < kWordSymbols; ++i) word = (word << 9) | codes[w * kWordSymbols + i];
    item.key[w] = word << 1;
  }
  if (length >= offset + kKeySymbols) item.key[kKeyWords - 1] |= 1;
}

uint32_t Digit(const SortItem& item, uint32_t d) {
  return static_cast<uint32_t>(item.key[d / kWordSymbols] >>
                               (1 + 9 * (kWordSymbols - 1 - d % kWordSymbols))) &
         511;
}

// Items whose keys are equal: their patterns go on past the keys (then
// both do).
bool Long(const SortItem& item) { return (item.key[kKeyWords - 1] & 1) != 0; }

// Pattern order of items of one range.
int ComparePattern(const SortItem& a, const SortItem& b) {
  for (uint32_t w = 0; w < kKeyWords; ++w) {
    if (a.key[w] != b.key[w]) return a.key[w] < b.key[w] ? -1 : 1;
  }
  if (!Long(a)) return 0;
  const PatternRecord& x = a.record;
  const PatternRecord& y = b.record;
  if (x.symbols == y.symbols && x.head() == y.head() && x.escaped() == y.escaped()) {
    // Variants of one stored sequence (a pattern and its tail-less form):
    // the shorter is a prefix of the longer, no symbol needs reading.
    if (x.length() == y.length()) return 0;
    return x.length() < y.length() ? -1 : 1;
  }
  return ComparePatterns(x, y);
}

// A stable MSD radix sort of items by pattern, then by mask id; of every
// run of equal patterns all items but the first are marked dropped. Equal
// patterns always end in one range, so no comparison crosses ranges. Items
// of a range share the symbols before the range's key offset; a range whose
// keys are used up and whose patterns go on gets keys of its next
// kKeySymbols symbols.
//
// The first digit, a pattern's first code, is sorted as the items are made
// (SortPatterns). A later digit of a range at offset 0 is a group of key
// symbols, each as its rank among the codes the keys use, with as many
// symbols as keep the buckets near kBucketTarget items (at most kMaxBuckets,
// so that a scatter's write streams stay cached): a pass splits a large
// range about as finely as a small one. Past offset 0 a digit is one
// symbol's code.
class Sorter {
 public:
  // `used` flags the codes of the items' offset-0 keys; `buffer` has room
  // for the largest range scattered (a first-digit bucket), items written
  // and read as bytes; no range holds more than `count` items. Takes all
  // the memory that sorting needs (throws std::bad_alloc), so that Sort
  // and KeepFirst throw nothing.
  Sorter(SortItem* items, unsigned char* buffer, const bool (&used)[kDigitValues], size_t count);

  // Sorts items [lo, hi), whose keys from `offset` agree before key symbol
  // `digit`; `depth` counts the recursion.
  void Sort(size_t lo, size_t hi, uint32_t digit, uint32_t offset, uint32_t depth);
  // The range holds equal patterns: keeps the first of the least mask id.
  void KeepFirst(size_t lo, size_t hi);

 private:
  static constexpr size_t kBucketTarget = 16;
  static constexpr uint32_t kMaxBuckets = 4096;
  // Every recursion at least halves the range, of fewer than 2^32 items.
  static constexpr uint32_t kMaxDepth = 40;
  // A scattered range at most this large gets its symbols prefetched.
  static constexpr size_t kPrefetchRange = 1024;

  uint32_t GroupValue(const SortItem& item, uint32_t digit, uint32_t symbols) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < symbols; ++i) value = value * radix_ + rank_[Digit(item, digit + i)];
    return value;
  }
  void InsertionSort(size_t lo, size_t hi);

  SortItem* const items_;
  // Scratch for a scatter; every item is written before it is read.
  unsigned char* const buffer_;
  uint16_t rank_[kDigitValues];
  uint32_t radix_ = 0;
  uint32_t endRank_ = 0;                       // radix_ when no key ends
  std::vector<std::vector<uint32_t>> bounds_;  // per recursion depth
};

Sorter::Sorter(SortItem* items, unsigned char* buffer, const bool (&used)[kDigitValues],
               size_t count)
    : items_(items), buffer_(buffer) {
  // A recursion at least halves its range: depths 0 .. log2(count). A
  // digit has at most kDigitValues values past offset 0, at most
  // max(radix, count / kBucketTarget) up to kMaxBuckets at offset 0.
  uint32_t depths = 1;
  while (depths < kMaxDepth && (size_t{1} << depths) <= count) ++depths;
  const size_t values =
      std::max<size_t>(kDigitValues, std::min<size_t>(kMaxBuckets, count / kBucketTarget));
  bounds_.resize(depths);
  for (std::vector<uint32_t>& bounds : bounds_) bounds.reserve(values);
  for (uint32_t code = 0; code < kDigitValues; ++code) {
    rank_[code] = static_cast<uint16_t>(radix_);
    if (used[code]) ++radix_;
  }
  // No key holds the end symbol: no bucket value stands for it.
  endRank_ = used[0] ? rank_[0] : radix_;
}

void Sorter::InsertionSort(size_t lo, size_t hi) {
  SortItem* const first = items_ + lo;
  SortItem* const last = items_ + hi;
  // Ties past the keys read symbols from all over the store: fetch them
  // together first.
  for (const SortItem* item = first; item != last; ++item) {
    if (Long(*item)) __builtin_prefetch(item->record.symbols);
  }
  auto less = [](const SortItem& a, const SortItem& b) {
    const int order = ComparePattern(a, b);
    return order != 0 ? order < 0 : a.record.maskId < b.record.maskId;
  };
  for (SortItem* item = first + 1; item != last; ++item) {
    if (!less(*item, item[-1])) continue;
    const SortItem moving = *item;
    SortItem* hole = item;
    do {
      *hole = hole[-1];
      --hole;
    } while (hole != first && less(moving, hole[-1]));
    *hole = moving;
  }
  const SortItem* kept = first;
  for (SortItem* item = first + 1; item != last; ++item) {
    if (ComparePattern(*kept, *item) == 0) {
      item->key[0] = kDropped;
    } else {
      kept = item;
    }
  }
}

void Sorter::KeepFirst(size_t lo, size_t hi) {
  size_t best = lo;
  for (size_t i = lo + 1; i < hi; ++i) {
    if (items_[i].record.maskId < items_[best].record.maskId) best = i;
  }
  for (size_t i = lo; i < hi; ++i) {
    if (i != best) items_[i].key[0] = kDropped;
  }
}

void Sorter::Sort(size_t lo, size_t hi, uint32_t digit, uint32_t offset, uint32_t depth) {
  // Recurses into every bucket but the largest and loops on that one, so
  // the depth stays below log2 of the item count.
  for (;;) {
    const size_t n = hi - lo;
    if (n <= 1) return;
    if (n < kRadixMinimum) {
      InsertionSort(lo, hi);
      return;
    }
    if (digit == kKeySymbols) {
      // Equal keys: all patterns end inside them (and are equal) or none.
      if (!Long(items_[lo])) {
        KeepFirst(lo, hi);
        return;
      }
      offset += kKeySymbols;
      for (size_t i = lo; i < hi; ++i) SetKey(items_[i], offset);
      digit = 0;
      continue;
    }

    // The digit: `symbols` key symbols, `buckets` values.
    uint32_t symbols = 1;
    uint32_t buckets = kDigitValues;
    if (offset == 0) {
      buckets = radix_;
      const uint64_t limit = std::min<uint64_t>(kMaxBuckets, n / kBucketTarget);
      while (digit + symbols < kKeySymbols && uint64_t{buckets} * radix_ <= limit) {
        buckets *= radix_;
        ++symbols;
      }
    }
    auto value = [&](const SortItem& item) {
      return offset == 0 ? GroupValue(item, digit, symbols) : Digit(item, digit);
    };
    // A bucket whose digit ends in the end symbol holds equal patterns.
    auto ended = [&](uint32_t v) { return offset == 0 ? v % radix_ == endRank_ : v == 0; };

    // Counts, then bucket starts, then (after the scatter) bucket ends, from
    // lo; 32 bits, as the item count is.
    std::vector<uint32_t>& bounds = bounds_[depth];
    bounds.assign(buckets, 0);
    for (size_t i = lo; i < hi; ++i) ++bounds[value(items_[i])];
    const uint32_t firstValue = value(items_[lo]);
    if (bounds[firstValue] == n) {
      if (ended(firstValue)) {
        KeepFirst(lo, hi);
        return;
      }
      digit += symbols;
      continue;
    }

    uint32_t at = 0;
    for (uint32_t v = 0; v < buckets; ++v) {
      const uint32_t count = bounds[v];
      bounds[v] = at;
      at += count;
    }
    unsigned char* const buffer = buffer_;
    for (size_t i = lo; i < hi; ++i) {
      std::memcpy(buffer + sizeof(SortItem) * bounds[value(items_[i])]++, &items_[i],
                  sizeof(SortItem));
    }
    std::memcpy(items_ + lo, buffer, n * sizeof(SortItem));
    if (n <= kPrefetchRange) {
      // The buckets are about to be sorted by insertion, where ties past
      // the keys read symbols from all over the store: fetch them now.
      for (size_t i = lo; i < hi; ++i) {
        if (Long(items_[i])) __builtin_prefetch(items_[i].record.symbols);
      }
    }

    size_t start = lo;
    size_t largestLo = lo;
    size_t largestHi = lo;
    for (uint32_t v = 0; v < buckets; ++v) {
      const size_t end = lo + bounds[v];
      if (end - start > 1) {
        if (ended(v)) {
          KeepFirst(start, end);
        } else if (end - start > largestHi - largestLo) {
          if (largestHi - largestLo > 1) {
            Sort(largestLo, largestHi, digit + symbols, offset, depth + 1);
          }
          largestLo = start;
          largestHi = end;
        } else {
          Sort(start, end, digit + symbols, offset, depth + 1);
        }
      }
      start = end;
    }
    lo = largestLo;
    hi = largestHi;
    digit += symbols;
  }
}

}  // namespace

void SortPatterns(std::vector<PatternRecord>& records) {
  PatternScratch scratch;
  SortPatterns(records, scratch);
}

void SortPatterns(std::vector<PatternRecord>& records, PatternScratch& scratch) {
  records.resize(SortPatterns(records.data(), records.size(), scratch));
}

size_t SortPatterns(PatternRecord* const first, const size_t n, PatternScratch& scratch) {
  if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many mask patterns");
  const std::span<PatternRecord> records(first, n);
  // The first digit, a pattern's first code, sorts as the items are made:
  // counts, bucket starts, then items written straight to their buckets,
  // in input order. The pack of the result takes at most `packBytes`.
  uint32_t starts[kDigitValues] = {};
  uint64_t packBytes = uint64_t{n} * sizeof(PatternRecord);
  for (const PatternRecord& record : records) {
    ++starts[KeyCode(record.CodeAt(0))];
    packBytes += PackedSize(record);
  }
  uint32_t at = 0;
  for (uint32_t v = 0; v < kDigitValues; ++v) {
    const uint32_t count = starts[v];
    starts[v] = at;
    at += count;
  }
  // The items, then the scatter buffer, as large as the largest bucket (a
  // bucket below kRadixMinimum is sorted by insertion and needs none).
  // Not initialised: every item is written before it is read. Once the
  // items hold copies of the records, the records' own bytes are free until
  // the kept ones are written back (the sort cannot fail in between): the
  // buffer goes there when it fits.
  uint64_t largest = 0;
  for (uint32_t v = 1; v < kDigitValues; ++v) {
    const uint64_t count = (v + 1 < kDigitValues ? starts[v + 1] : n) - starts[v];
    if (count >= kRadixMinimum) largest = std::max(largest, count);
  }
  const uint64_t bufferBytes = largest * sizeof(SortItem);
  const bool inRecords = bufferBytes <= uint64_t{n} * sizeof(PatternRecord);
  SortItem* const items = static_cast<SortItem*>(scratch.Reserve(
      std::max(uint64_t{n} * sizeof(SortItem) + (inRecords ? 0 : bufferBytes), packBytes)));
  unsigned char* const buffer = inRecords ? reinterpret_cast<unsigned char*>(records.data())
                                          : reinterpret_cast<unsigned char*>(items + n);
  bool used[kDigitValues] = {};
  uint32_t ends[kDigitValues];
  std::copy(std::begin(starts), std::end(starts), std::begin(ends));
  for (const PatternRecord& record : records) {
    SortItem& item = items[ends[KeyCode(record.CodeAt(0))]++];
    item.record = record;
    SetKey(item, 0, used);
  }
  Sorter sorter(items, buffer, used, n);
  for (uint32_t v = 0; v < kDigitValues; ++v) {
    if (v == 0) {
      // Empty patterns, all equal.
      if (ends[0] > 0) sorter.KeepFirst(0, ends[0]);
    } else {
      sorter.Sort(starts[v], ends[v], 1, 0, 0);
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (items[i].key[0] != kDropped) records[kept++] = items[i].record;
  }
  return kept;
}

PackedPatterns PackPatterns(std::span<const PatternRecord> records, PatternScratch& scratch) {
  uint64_t total = 0;
  for (const PatternRecord& record : records) total += PackedSize(record);
  // The records, then their bytes; over the sort's items when they fit.
  const uint64_t recordBytes = uint64_t{records.size()} * sizeof(PatternRecord);
  uint8_t* const start = static_cast<uint8_t*>(scratch.Reserve(recordBytes + total));
  PatternRecord* const packed = reinterpret_cast<PatternRecord*>(start);
  uint8_t* const bytes = start + recordBytes;
  uint8_t* cursor = bytes;
  for (size_t r = 0; r < records.size(); ++r) {
    // Sorted records point all over the store: fetch ahead.
    if (r + kPrefetchDistance < records.size()) {
      const PatternRecord& ahead = records[r + kPrefetchDistance];
      __builtin_prefetch(ahead.symbols + ahead.head());
    }
    const PatternRecord& record = records[r];
    const uint32_t n = record.length();
    const uint32_t head = record.head();
    const bool escaped = record.escaped();
    const uint32_t bitmapSize = escaped ? (n + 7) / 8 : 0;
    uint8_t* symbols = cursor + bitmapSize;
    if (n > 0) std::memcpy(symbols, record.symbols + head, n);
    if (escaped) {
      std::memset(cursor, 0, bitmapSize);
      for (uint32_t i = 0; i < n; ++i) {
        if (record.CodeAt(i) >= kCodeLiteral) {
          symbols[-1 - static_cast<ptrdiff_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        }
      }
    }
    new (packed + r)
        PatternRecord{symbols, PatternRecord::MakeLengthWord(n, 0, escaped), record.maskId};
    cursor = symbols + n;
  }
  return PackedPatterns{std::span<const PatternRecord>(packed, records.size()),
                        std::span<const uint8_t>(bytes, static_cast<size_t>(total))};
}

}  // namespace mask
}  // namespace db
}  // namespace um
