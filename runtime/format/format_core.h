// The formatting algorithms shared by every target text. A target is a sink
// with two operations:
//   size_t Put(const char* text, size_t n);      // appends n narrow units
//   size_t PutFill(wchar_t fill, size_t count);  // appends count fills
// each answering the number of units appended. Sinks throw what their text's
// growth throws.
//
// Internal to runtime/format.

#ifndef RZK_RUNTIME_FORMAT_FORMAT_CORE_H_
#define RZK_RUNTIME_FORMAT_FORMAT_CORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/format/format_spec.h"

namespace oru::format_internal {

inline constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The base a number is written in.
inline uint32_t EffectiveBase(uint32_t base) {
  if (base < 2) return 10;
  if (base > 36) return 36;
  return base;
}

template <class Sink>
size_t Padded(Sink& sink, const FormatSpec& spec, const char* text, size_t length,
              const char* prefix, size_t prefix_length) {
  const size_t field = length + prefix_length;
  if (field >= spec.width) {
    size_t written = sink.Put(prefix, prefix_length);
    return written + sink.Put(text, length);
  }
  const size_t pad = spec.width - field;
  size_t written = 0;
  if (spec.alignment > 0) written += sink.PutFill(spec.fill, pad);
  written += sink.Put(prefix, prefix_length);
  if (spec.alignment == 0) written += sink.PutFill(spec.fill, pad);
  written += sink.Put(text, length);
  if (spec.alignment < 0) written += sink.PutFill(spec.fill, pad);
  return written;
}

template <class Sink>
size_t Unsigned(Sink& sink, const FormatSpec& spec, uint64_t value, uint32_t base,
                const char* prefix, size_t prefix_length) {
  base = EffectiveBase(base);
  if (prefix_length == 0 && spec.showBase) {
    if (base == 16) {
      prefix = "0x";
      prefix_length = 2;
    } else if (base == 8) {
      prefix = "0";
      prefix_length = 1;
    }
  }
  char buffer[64];
  char* const end = buffer + sizeof(buffer);
  char* digits = end;
  do {
    *--digits = kDigits[value % base];
    value /= base;
  } while (value != 0);
  return Padded(sink, spec, digits, static_cast<size_t>(end - digits), prefix, prefix_length);
}

// A signed value: "-" and the magnitude in base 10, otherwise the value's
// `bits` low bits unsigned in the FormatSpec's base.
template <class Sink>
size_t Signed(Sink& sink, const FormatSpec& spec, int64_t value, unsigned bits) {
  const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  const uint64_t raw = static_cast<uint64_t>(value) & mask;
  if (value < 0 && EffectiveBase(spec.base) == 10) {
    // 0 - raw in the value's width is the magnitude, the most negative
    // value included, with no signed overflow.
    const uint64_t magnitude = (uint64_t{0} - raw) & mask;
    return Unsigned(sink, spec, magnitude, 10, "-", 1);
  }
  return Unsigned(sink, spec, raw, spec.base, "", 0);
}

template <class Sink>
size_t CString(Sink& sink, const FormatSpec& spec, const char* text) {
  if (text == nullptr) return Padded(sink, spec, "", 0, "", 0);
  const size_t length =
      spec.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(spec.precision));
  return Padded(sink, spec, text, length, "", 0);
}

template <class Sink>
size_t String(Sink& sink, const FormatSpec& spec, const char* text, size_t length) {
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length) {
    length = static_cast<size_t>(spec.precision);
  }
  return Padded(sink, spec, text, length, "", 0);
}

// The fill character in the C locale's multibyte form, or -1 when it does
// not convert to exactly one byte.
int NarrowFill(wchar_t fill);

}  // namespace oru::format_internal

#endif  // RZK_RUNTIME_FORMAT_FORMAT_CORE_H_
