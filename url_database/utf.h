// UTF-32 to UTF-8 encoding.
//
// UTF32ToUTF8 encodes `count` code points from `src` into `dst` (dstSize
// bytes) and answers the number of bytes written; with a null dst it only
// counts. It answers 0 for a null src, a zero count, a zero-sized buffer, a
// surrogate (0xD800..0xDFFF) or a value of 0x80000000 and above anywhere in
// the input, or too small a buffer; bytes already written stay. Values above
// 0x10FFFF take the five- and six-byte forms of RFC 2279. No NUL is added.
// A text of n code points never needs more than 6n bytes.
//
// Stateless and allocation-free; safe from any thread.

#ifndef RZK_URL_DATABASE_UTF_H_
#define RZK_URL_DATABASE_UTF_H_

#include <cstddef>
#include <cstdint>

namespace um {

size_t UTF32ToUTF8(const uint32_t* src, size_t count, char* dst, size_t dstSize);

inline size_t UTF32ToUTF8(const uint32_t* src, size_t count, uint8_t* dst, size_t dstSize) {
  return UTF32ToUTF8(src, count, reinterpret_cast<char*>(dst), dstSize);
}

}  // namespace um

#endif  // RZK_URL_DATABASE_UTF_H_