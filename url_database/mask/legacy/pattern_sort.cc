#include "url_database/mask/legacy/pattern_sort.h"

#include <algorithm>
#include <utility>

namespace um {
namespace db {
namespace mask {
namespace {

// Symbols per key word, 9 bits each: end 0, `*` 1, `?` 2, literal b 3 + b,
// in the order of the codes. Two words hold the first kKeySymbols symbols.
constexpr uint32_t kWordSymbols = 7;
constexpr uint32_t kKeySymbols = 2 * kWordSymbols;

uint64_t KeyCode(uint32_t code) { return code >= kCodeLiteral ? code - kCodeLiteral + 3 : code; }

struct KeyedRecord {
  uint64_t high;
  uint64_t low;
  PatternRecord record;
};

KeyedRecord Keyed(const PatternRecord& record) {
  KeyedRecord keyed{0, 0, record};
  for (uint32_t i = 0; i < kWordSymbols; ++i) {
    keyed.high = (keyed.high << 9) | KeyCode(record.CodeAt(i));
    keyed.low = (keyed.low << 9) | KeyCode(record.CodeAt(kWordSymbols + i));
  }
  return keyed;
}

// ComparePatterns through the keys: equal keys of a pattern shorter than
// kKeySymbols (its end is in the key) mean equal patterns.
int Compare(const KeyedRecord& a, const KeyedRecord& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if (a.record.length() < kKeySymbols) return 0;
  return ComparePatterns(a.record, b.record);
}

}  // namespace

void SortPatterns(std::vector<PatternRecord>& records) {
  std::vector<KeyedRecord> keyed;
  keyed.reserve(records.size());
  for (const PatternRecord& record : records) keyed.push_back(Keyed(record));
  // Equal patterns sort by mask id, so the de-duplication keeps the first
  // loaded mask's record whatever the sort does with ties.
  std::sort(keyed.begin(), keyed.end(), [](const KeyedRecord& a, const KeyedRecord& b) {
    const int order = Compare(a, b);
    return order != 0 ? order < 0 : a.record.maskId < b.record.maskId;
  });
  records.clear();
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i == 0 || Compare(keyed[i - 1], keyed[i]) != 0) records.push_back(keyed[i].record);
  }
}

void PackPatterns(const std::vector<PatternRecord>& records, std::vector<uint8_t>& bytes,
                  std::vector<PatternRecord>& packed) {
  uint64_t total = 0;
  for (const PatternRecord& record : records) {
    const uint64_t n = record.length();
    total += (record.escaped() ? (n + 7) / 8 : 0) + n;
  }
  bytes.assign(total, 0);
  packed.clear();
  packed.reserve(records.size());
  uint8_t* cursor = bytes.data();
  for (const PatternRecord& record : records) {
    const uint32_t n = record.length();
    const uint32_t head = record.head();
    const bool escaped = record.escaped();
    uint8_t* symbols = cursor + (escaped ? (n + 7) / 8 : 0);
    std::copy(record.symbols + head, record.symbols + head + n, symbols);
    if (escaped) {
      for (uint32_t i = 0; i < n; ++i) {
        if (record.CodeAt(i) >= kCodeLiteral) {
          symbols[-1 - static_cast<ptrdiff_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        }
      }
    }
    packed.push_back(
        PatternRecord{symbols, PatternRecord::MakeLengthWord(n, 0, escaped), record.maskId});
    cursor = symbols + n;
  }
}

}  // namespace mask
}  // namespace db
}  // namespace um
