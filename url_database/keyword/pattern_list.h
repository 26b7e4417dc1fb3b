// The keyword load phase: one 16-byte record per keyword pattern, the pattern
// bytes in a bump store of load-arena blocks, and the buffer into which each
// keyword record is converted. At commit the list is sorted and folded into
// the keyword output table (AssignUnique), after which it holds one record
// per distinct text naming that text's output entry.
//
// Not thread-safe: it belongs to one database's load phase, loaded and
// committed by one caller.
#ifndef RZK_URL_DATABASE_KEYWORD_PATTERN_LIST_H_
#define RZK_URL_DATABASE_KEYWORD_PATTERN_LIST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace um::db {

class LoadArena;

class PatternList {
 public:
  struct Pattern {
    // The escape map (when the escape flag is set), directly followed by the
    // pattern bytes; lives in the list's byte store.
    const uint8_t* data;
    // Bits 0-27 length, bits 28-30 head offset, bit 31 escape flag.
    uint32_t bits;
    // Before AssignUnique: (unique-set index << 2) | KeywordBounds bits;
    // afterwards the word index of the text's header in the output table.
    uint32_t value;

    static constexpr uint32_t kLengthMask = 0x0fffffff;
    static constexpr uint32_t kEscapeFlag = 0x80000000u;

    uint32_t length() const { return bits & kLengthMask; }
    uint32_t head() const { return (bits >> 28) & 7; }
    bool escaped() const { return (bits & kEscapeFlag) != 0; }
    const uint8_t* bytes() const { return escaped() ? data + (length() + 7) / 8 : data; }
    // Whether byte i is a literal symbol (not one of the special symbols).
    bool literal(uint32_t i) const {
      if (escaped()) return (data[i / 8] >> (i % 8)) & 1;
      return bytes()[i] > 2;
    }
    // Ordering rank of symbol i: 256 + byte for a literal, the byte otherwise.
    uint32_t rank(uint32_t i) const { return literal(i) ? 256u + bytes()[i] : bytes()[i]; }
  };
  static_assert(sizeof(Pattern) == 16, "pattern records are 16 bytes");

  // Longest pattern text: the length field's 28 bits.
  static constexpr uint64_t kMaxLength = Pattern::kLengthMask;

  explicit PatternList(LoadArena& arena);
  PatternList(const PatternList&) = delete;
  PatternList& operator=(const PatternList&) = delete;
  ~PatternList();

  // Appends a keyword pattern: `length` bytes, one per element of `symbols`
  // (each below 256), with `value` as (set index << 2) | bounds. An escape
  // map marking every byte literal is stored before the bytes when a byte is
  // below 3. Throws std::invalid_argument "empty mask" for length 0 and
  // um::db::Error BadData when the length does not fit 28 bits (checked
  // before anything is read or stored).
  void AppendKeyword(const uint32_t* symbols, size_t length, uint32_t value);

  // Whether a orders before b: symbol ranks from each head offset, a proper
  // prefix first, then the lower variant.
  static bool Less(const Pattern& a, const Pattern& b);
  // Equal symbol sequences (the variant is not compared).
  static bool SameText(const Pattern& a, const Pattern& b);

  // Sorts the records by Less, keeping load order among equivalent records,
  // so that the first loaded record of each (text, variant) comes first.
  void Sort();

  // Folds the sorted list into the keyword output table and returns it. For
  // each distinct text: header (length << 4) | variant mask, then the
  // unique-set index of each variant in ascending variant order. A repeated
  // (text, variant) keeps its first record; the later ones are dropped. The
  // list is left with one record per text, its value the header's index.
  std::vector<uint32_t> AssignUnique();

  std::vector<Pattern>& patterns() { return patterns_; }
  const std::vector<Pattern>& patterns() const { return patterns_; }
  bool empty() const { return patterns_.empty(); }

  // The reusable conversion buffer: one byte of the current keyword per
  // element.
  std::vector<uint32_t>& conversion_buffer() { return conversion_; }

  LoadArena& arena() { return arena_; }

 private:
  uint8_t* ReserveBytes(size_t size);

  LoadArena& arena_;
  std::vector<Pattern> patterns_;
  std::vector<uint32_t> conversion_;
  uint8_t* store_cursor_ = nullptr;
  uint8_t* store_end_ = nullptr;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_PATTERN_LIST_H_