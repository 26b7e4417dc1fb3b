#include "url_database/keyword/pattern_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "url_database/errors.h"
#include "url_database/keyword/keyword_bounds.h"
#include "url_database/load/load_arena.h"

namespace um::db {

namespace {

constexpr size_t kReservedRecords = 256;
constexpr size_t kConversionEntries = 1024;
constexpr size_t kMaxVariants = 4;

// Compares the symbols of a and b from their head offsets: <0, 0 or >0, with
// a proper prefix before its extensions.
int CompareSymbols(const PatternList::Pattern& a, const PatternList::Pattern& b) {
  const uint32_t ha = a.head(), hb = b.head();
  const uint32_t la = a.length() > ha ? a.length() - ha : 0;
  const uint32_t lb = b.length() > hb ? b.length() - hb : 0;
  const uint32_t common = std::min(la, lb);
  if (!a.escaped() && !b.escaped()) {
    // Without escape maps the rank is monotonic in the byte value (specials
    // 0..2 keep their value, literals get 256 + byte), so bytes order alike.
    if (common != 0) {
      const int c = std::memcmp(a.bytes() + ha, b.bytes() + hb, common);
      if (c != 0) return c;
    }
  } else {
    for (uint32_t i = 0; i < common; ++i) {
      const uint32_t ra = a.rank(ha + i), rb = b.rank(hb + i);
      if (ra != rb) return ra < rb ? -1 : 1;
    }
  }
  if (la != lb) return la < lb ? -1 : 1;
  return 0;
}

}  // namespace

PatternList::PatternList(LoadArena& arena) : arena_(arena), conversion_(kConversionEntries, 0) {
  patterns_.reserve(kReservedRecords);
}

// The store's blocks stay on the arena's in-use list and go with the arena.
PatternList::~PatternList() = default;

uint8_t* PatternList::ReserveBytes(size_t size) {
  if (static_cast<size_t>(store_end_ - store_cursor_) < size) {
    LoadArena::Block* block = arena_.AllocateLargest(size);
    store_cursor_ = block->Data();
    store_end_ = store_cursor_ + block->UsableSize();
  }
  uint8_t* out = store_cursor_;
  store_cursor_ += size;
  return out;
}

void PatternList::AppendKeyword(const uint32_t* symbols, size_t length, uint32_t value) {
  if (length == 0) throw std::invalid_argument("empty mask");
  if (length > kMaxLength) ThrowError(ErrorCode::BadData);
  bool escape = false;
  for (size_t i = 0; i < length; ++i) {
    if (symbols[i] < 3) {
      escape = true;
      break;
    }
  }
  const size_t map_size = escape ? (length + 7) / 8 : 0;
  uint8_t* data = ReserveBytes(map_size + length);
  std::memset(data, 0xFF, map_size);
  uint8_t* bytes = data + map_size;
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(symbols[i]);
  Pattern pattern;
  pattern.data = data;
  pattern.bits = static_cast<uint32_t>(length) | (escape ? Pattern::kEscapeFlag : 0);
  pattern.value = value;
  patterns_.push_back(pattern);
}

bool PatternList::Less(const Pattern& a, const Pattern& b) {
  const int c = CompareSymbols(a, b);
  if (c != 0) return c < 0;
  return (a.value & KeywordBounds::Mask) < (b.value & KeywordBounds::Mask);
}

bool PatternList::SameText(const Pattern& a, const Pattern& b) { return CompareSymbols(a, b) == 0; }

void PatternList::Sort() { std::stable_sort(patterns_.begin(), patterns_.end(), Less); }

std::vector<uint32_t> PatternList::AssignUnique() {
  const size_t count = patterns_.size();
  // Sizing pass: one header per run plus one word per distinct variant. The
  // list is sorted, so a run's records come in ascending variant order and
  // repeats of one variant are adjacent, first loaded first.
  uint64_t words = 0;
  size_t kept_records = 0;
  for (size_t i = 0; i < count;) {
    size_t j = i + 1;
    size_t variants = 1;
    while (j < count && SameText(patterns_[i], patterns_[j])) {
      if ((patterns_[j].value & KeywordBounds::Mask) !=
          (patterns_[j - 1].value & KeywordBounds::Mask)) {
        ++variants;
      }
      ++j;
    }
    if (variants > kMaxVariants) {
      throw std::runtime_error("Invalid impossible repeated keyword pattertn");
    }
    words += 1 + variants;
    ++kept_records;
    i = j;
  }
  if (words < kept_records || words > UINT32_MAX) {
    throw std::length_error("inconsistent PatternList::AssignUnique() call");
  }

  std::vector<uint32_t> outputs(static_cast<size_t>(words), 0);
  size_t write = 0;  // next word of the table
  size_t kept = 0;   // next slot of the compacted list
  for (size_t i = 0; i < count;) {
    const Pattern first = patterns_[i];
    const size_t header = write++;
    uint32_t mask = 0;
    size_t j = i;
    for (; j < count && SameText(first, patterns_[j]); ++j) {
      const uint32_t variant = patterns_[j].value & KeywordBounds::Mask;
      if (mask & (1u << variant)) continue;  // a later record of a variant already kept
      mask |= 1u << variant;
      outputs[write++] = patterns_[j].value >> 2;
    }
    outputs[header] = (first.length() << 4) | mask;
    patterns_[kept] = first;
    patterns_[kept].value = static_cast<uint32_t>(header);
    ++kept;
    i = j;
  }
  patterns_.resize(kept);
  return outputs;
}

}  // namespace um::db
