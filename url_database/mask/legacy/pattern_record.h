// One pattern of one legacy mask, and the order in which patterns are
// sorted into the trie.
//
// Stored sequences: one byte per symbol, the any-run symbol as 0x01, the
// any-byte symbol as 0x02 and a literal as its byte. A sequence holding a
// literal of 0x02 or less is escaped: a bitmap (1 = literal) tells the
// symbols apart. The bitmap lies directly before the symbol bytes, its bytes
// in reverse order (the byte of symbol i at symbols[-1 - i / 8], bit i % 8),
// so that every record made from the sequence, whatever count it uses,
// finds the bit of symbol i without knowing the stored length.
//
// Several records share one stored sequence: the full pattern, the variant
// without its final "/*" (tail) and the variants without their leading "*."
// (head).
//
// Plain values; thread-safe to read.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORD_H_
#define RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORD_H_

#include <cstddef>
#include <cstdint>

namespace um {
namespace db {
namespace mask {

constexpr uint8_t kStoredAnyRun = 0x01;
constexpr uint8_t kStoredAnyByte = 0x02;

// Symbol codes, the order of patterns: `*` before `?` before every literal.
constexpr uint32_t kCodeEnd = 0;  // past the end of a pattern
constexpr uint32_t kCodeAnyRun = 1;
constexpr uint32_t kCodeAnyByte = 2;
constexpr uint32_t kCodeLiteral = 256;  // plus the byte

// The widest count the 28-bit field holds.
constexpr uint32_t kMaxPatternCount = 0x0FFFFFFF;
constexpr uint32_t kMaxPatternHead = 7;

struct PatternRecord {
  const uint8_t* symbols;  // the stored sequence's symbol bytes
  uint32_t lengthWord;     // bits 0..27 count, 28..30 head, 31 escaped
  uint32_t maskId;

  static uint32_t MakeLengthWord(uint32_t count, uint32_t head, bool escaped) {
    return count | (head << 28) | (escaped ? 0x80000000u : 0u);
  }
  uint32_t count() const { return lengthWord & kMaxPatternCount; }
  uint32_t head() const { return (lengthWord >> 28) & 7; }
  bool escaped() const { return (lengthWord & 0x80000000u) != 0; }
  // The pattern is the stored symbols head .. count - 1.
  uint32_t length() const { return count() - head(); }

  // The code of pattern position i (0-based from the head); kCodeEnd when i
  // is at or past the pattern's length.
  uint32_t CodeAt(uint32_t i) const {
    if (i >= length()) return kCodeEnd;
    const uint32_t at = head() + i;
    const uint8_t byte = symbols[at];
    if (escaped()) {
      const bool literal = (symbols[-1 - static_cast<ptrdiff_t>(at / 8)] >> (at % 8)) & 1;
      return literal ? kCodeLiteral + byte : byte;
    }
    return byte <= kStoredAnyByte ? byte : kCodeLiteral + byte;
  }
};

static_assert(sizeof(PatternRecord) == 16, "a pattern record is 16 bytes");

// -1 when a's pattern orders first, 0 when the patterns are equal (same
// length, same codes; the mask ids are not compared), 1 otherwise.
int ComparePatterns(const PatternRecord& a, const PatternRecord& b);

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORD_H_