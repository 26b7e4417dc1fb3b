// Byte-wise text helpers of the script module: punctuation to single
// spaces, word and separator counts, HTML character references to UTF-8.
// Each makes one pass and one output of at most the input's size.
//
// Thread safety: no state. clearPunctuation reads the C library's character
// classes of the current locale. Exceptions: std::bad_alloc.

#ifndef RZK_ENGINE_SCRIPT_TEXT_FUNCTIONS_H_
#define RZK_ENGINE_SCRIPT_TEXT_FUNCTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnex::tcx {

// Runs of white space, punctuation and NUL bytes (below 0x80) become one
// space; other bytes are copied. Nothing is trimmed.
std::string clearPunctuation(std::string_view text);

struct WordCount {
  std::uint64_t words = 0;
  std::uint64_t separators = 0;  // bytes of LF, VT, CR, space , . : ;
};

WordCount countWords(std::string_view text);

// Decimal, hexadecimal and named references ("&...;") decoded to UTF-8 in
// one pass; anything that is not a valid reference is copied unchanged.
std::string decodeHtmlEntities(std::string_view text);

// The UTF-8 form of code point (1 to 4 bytes, surrogates included) appended
// to out.
void appendUtf8(std::uint32_t codePoint, std::string& out);

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_SCRIPT_TEXT_FUNCTIONS_H_
