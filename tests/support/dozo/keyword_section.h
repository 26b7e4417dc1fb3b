// Keyword sections for test images: each keyword a record of UTF-16LE code
// units and a 0x0000 terminator, with one category link per record (the
// first links of the link section).

#ifndef RZK_TESTS_SUPPORT_DOZO_KEYWORD_SECTION_H_
#define RZK_TESTS_SUPPORT_DOZO_KEYWORD_SECTION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dozo/dozo_writer.h"

namespace rzk::test {

// UTF-16 code units of a UTF-8 text (well-formed input; characters above
// U+FFFF become surrogate pairs).
std::vector<uint16_t> Utf16Of(std::string_view utf8);

// The bytes of one record: the units little-endian, then the terminator.
std::string KeywordRecord(const std::vector<uint16_t>& units);

// Appends a keyword, written as given ('*' markers included), linked to the
// set at `link`.
void AddKeyword(ImageWriter& writer, std::string_view utf8, uint16_t link);
// Appends a record of raw code units (unpaired surrogates, U+0001 and the
// like).
void AddKeywordUnits(ImageWriter& writer, const std::vector<uint16_t>& units, uint16_t link);
// Appends raw bytes to the keyword section, declaring `declared` more
// records and adding `links` to its links.
void AddRawKeywordBytes(ImageWriter& writer, std::string_view bytes, uint32_t declared,
                        const std::vector<uint16_t>& links);

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_KEYWORD_SECTION_H_