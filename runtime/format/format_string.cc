/*
 * Connects the shared formatting templates to framework strings through two sinks, one per
 * character width. Each function builds a sink over its target for a single call, and the template
 * drives it with narrow text and fill requests. NarrowSink passes text straight on and converts
 * the fill to one byte, while WideSink widens text itself and hands the fill over unconverted.
 */
#include "runtime/format/format_string.h"

#include "runtime/format/format_core.h"

namespace oru {

namespace {

class NarrowSink {
 public:
  explicit NarrowSink(string_t& target) : target_(target) {}

  size_t Put(const char* text, size_t n) {
    target_.append(text, n);
    return n;
  }

  size_t PutFill(wchar_t fill, size_t count) {
    const int narrow = format_internal::NarrowFill(fill);
    if (narrow < 0) return 0;
    // The string's own count is passed on, so the total reflects what append reports.
    return target_.append(count, static_cast<char32_t>(narrow));
  }

 private:
  string_t& target_;
};

class WideSink {
 public:
  explicit WideSink(wstring_t& target) : target_(target) {}

  size_t Put(const char* text, size_t n) {
    // Prefixes and digits are ASCII: widen them unit by unit.
    char16_t units[64];
    size_t done = 0;
    // Widening goes through a fixed stack buffer, so no length needs a heap block: 150 characters
    // go out as 64, 64 and 22.
    while (done < n) {
      size_t chunk = n - done < 64 ? n - done : 64;
      for (size_t i = 0; i < chunk; ++i) {
        // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        units[i] = static_cast<unsigned char>(text[done + i]);
      }
      target_.append(units, chunk);
      done += chunk;
    }
    return n;
  }

  size_t PutFill(wchar_t fill, size_t count) {
    return target_.append(count, static_cast<char32_t>(static_cast<uint32_t>(fill)));
  }

 private:
  wstring_t& target_;
};

}  // namespace

size_t FormatPadded(string_t& target, const FormatSpec& spec, const char* text, size_t length,
                    const char* prefix, size_t prefix_length) {
  NarrowSink sink(target);
  return format_internal::Padded(sink, spec, text, length, prefix, prefix_length);
}

size_t FormatCString(string_t& target, const FormatSpec& spec, const char* text) {
  NarrowSink sink(target);
  return format_internal::CString(sink, spec, text);
}

size_t FormatString(string_t& target, const FormatSpec& spec, const char* text, size_t length) {
  NarrowSink sink(target);
  return format_internal::String(sink, spec, text, length);
}

size_t FormatUnsigned(string_t& target, const FormatSpec& spec, uint64_t value, uint32_t base,
                      const char* prefix, size_t prefix_length) {
  NarrowSink sink(target);
  return format_internal::Unsigned(sink, spec, value, base, prefix, prefix_length);
}

size_t FormatInt8(string_t& target, const FormatSpec& spec, int8_t value) {
  NarrowSink sink(target);
  // With 8 bits, -128 in base 10 has magnitude 0x80 and gives "-128"; -1 in base 16 gives "ff".
  return format_internal::Signed(sink, spec, value, 8);
}

size_t FormatInt32(wstring_t& target, const FormatSpec& spec, int32_t value) {
  WideSink sink(target);
  return format_internal::Signed(sink, spec, value, 32);
}

}  // namespace oru
