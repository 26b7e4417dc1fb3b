// The symbols of the legacy mask language and the rules read off a mask's
// symbol sequence.
//
// A mask is a byte text in which `*` matches any run of bytes, `?` one byte
// and a backslash makes the next byte literal. Parsed, it is a sequence of
// 32-bit symbols: a literal byte (0..255) or one of the two wildcards. The
// parser normalises the sequence: never two any-run symbols in a row, never
// an any-run symbol directly followed by an any-byte symbol (the trie walker
// relies on both).
//
// Pure functions; thread-safe.

#ifndef RZK_URL_DATABASE_MASK_LEGACY_MASK_SYMBOLS_H_
#define RZK_URL_DATABASE_MASK_LEGACY_MASK_SYMBOLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace um {
namespace db {
namespace mask {

using Symbol = uint32_t;

constexpr Symbol kAnyRun = 0x100000;   // `*`
constexpr Symbol kAnyByte = 0x100001;  // `?`

inline bool IsWildcard(Symbol s) { return s >= kAnyRun; }

// Replaces `symbols` by the symbols of the mask bytes [begin, end).
void ParseMask(const uint8_t* begin, const uint8_t* end, std::vector<Symbol>* symbols);

// A mask is host-only when its sequence is not empty, holds no `/` literal
// and no any-byte symbol, at least two `.` literals and at most two any-run
// symbols. Such a mask matches a URL's host whatever follows it.
bool IsHostOnlyMask(const Symbol* begin, const Symbol* end);

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_MASK_SYMBOLS_H_