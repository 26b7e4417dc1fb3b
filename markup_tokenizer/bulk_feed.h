// The byte-range feed shared by the HTML tokenizer and the JavaScript string
// scanner, and the byte helpers their states use to skip plain text.
//
// A byte stands for the character it gives when sign-extended to 32 bits, so
// bytes 0x80-0xFF are negative characters, as when they are fed one at a time.
// A state's scan(p, end, stop) consumes the bytes from p on that would leave
// it on top with no event other than a full text buffer being handed over,
// does their work in bulk and returns the first byte it did not consume; the
// machine's per-character step takes that byte, and scanning goes on. A scan
// may also take that byte's step itself, doing just what process() and its
// transition do (events, then the transition, which a throwing event skips).
//
// `stop`, when not null, is a flag that a receiver may set during an event:
// the feed then returns right after the byte whose events set it.
//
// Internal to markup_tokenizer. No state; thread-compatible.

#ifndef RZK_MARKUP_TOKENIZER_BULK_FEED_H_
#define RZK_MARKUP_TOKENIZER_BULK_FEED_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ap::bulk {

static_assert(sizeof(wchar_t) == 4, "characters are 32-bit");

inline wchar_t Widen(char byte) { return static_cast<wchar_t>(static_cast<signed char>(byte)); }

inline bool Stopped(const std::uint8_t* stop) { return stop != nullptr && *stop != 0; }

// True for the HTML blanks U+0009..U+000D and U+0020.
inline bool IsBlankByte(char byte) {
  const unsigned char c = static_cast<unsigned char>(byte);
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// The first `byte` in [p, end), or end.
inline const char* Find(const char* p, const char* end, char byte) {
  const void* at = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

// The first byte in [p, end) for which `special` is true, or end.
template <typename Special>
inline const char* FindIf(const char* p, const char* end, Special special) {
  while (p != end && !special(*p)) ++p;
  return p;
}

// dst[i] = Widen(src[i]) for i < count.
inline void WidenCopy(const char* src, std::size_t count, wchar_t* dst) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; count >= 16; count -= 16, src += 16, dst += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i sign8 = _mm_cmpgt_epi8(zero, bytes);
    const __m128i low16 = _mm_unpacklo_epi8(bytes, sign8);
    const __m128i high16 = _mm_unpackhi_epi8(bytes, sign8);
    const __m128i low_sign = _mm_srai_epi16(low16, 15);
    const __m128i high_sign = _mm_srai_epi16(high16, 15);
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low16, low_sign));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low16, low_sign));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high16, high_sign));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high16, high_sign));
  }
#endif
  for (std::size_t i = 0; i < count; ++i) dst[i] = Widen(src[i]);
}

// Widens the 16 bytes at src into dst and returns the index of the first
// `byte` among them, 16 when there is none. Reads and writes all 16.
inline unsigned WidenUntil16(const char* src, wchar_t* dst, char byte) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const unsigned mask = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
  WidenCopy(src, 16, dst);
  return mask != 0 ? static_cast<unsigned>(__builtin_ctz(mask)) : 16u;
#else
  unsigned found = 16;
  for (unsigned i = 0; i < 16; ++i) {
    dst[i] = Widen(src[i]);
    if (src[i] == byte && found == 16) found = i;
  }
  return found;
#endif
}

// Feeds [data, data + size) to `machine`, whose top state is a `StateBase`
// with scan(); returns the number of bytes fed (all unless stopped).
// Exceptions from the steps pass out; the machine is then as after feeding
// the bytes before the failing one and the failing step.
template <typename StateBase, typename Machine>
std::size_t FeedSpan(Machine& machine, const char* data, std::size_t size,
                     const std::uint8_t* stop) {
  if (size == 0) return 0;
  if (Stopped(stop)) {
    machine.feed(Widen(*data));
    return 1;
  }
  const char* p = data;
  const char* const end = data + size;
  while (p != end) {
    p = static_cast<StateBase*>(machine.top())->scan(p, end, stop);
    if (p == end || Stopped(stop)) break;
    machine.feed(Widen(*p++));
    if (Stopped(stop)) break;
  }
  return static_cast<std::size_t>(p - data);
}

}  // namespace ap::bulk

#endif  // RZK_MARKUP_TOKENIZER_BULK_FEED_H_
