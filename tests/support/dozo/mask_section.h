// Black and white URL-mask sections for the test image writer.
//
// A mask section is the masks' texts, each followed by a NUL, declared with
// their count; every black mask also takes one category link (in mask
// order, after the keyword and keyword-hash links). Raw bytes can be added
// to build sections that declare more masks than they terminate.

#ifndef RZK_TESTS_SUPPORT_DOZO_MASK_SECTION_H_
#define RZK_TESTS_SUPPORT_DOZO_MASK_SECTION_H_

#include <cstdint>
#include <string_view>

#include "tests/support/dozo/dozo_writer.h"

namespace rzk::test {

// Appends a black mask naming the set at `link`.
void AddBlackMask(ImageWriter& image, std::string_view mask, uint16_t link);
// Appends a white mask.
void AddWhiteMask(ImageWriter& image, std::string_view mask);
// Appends `bytes` as they are to the black (BlackMasks) or white
// (WhiteMasks) section, declaring `declared` more masks; a black section
// also takes `declared` copies of `link`.
void AddRawMaskBytes(ImageWriter& image, SectionId id, std::string_view bytes, uint32_t declared,
                     uint16_t link = 0);

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_DOZO_MASK_SECTION_H_