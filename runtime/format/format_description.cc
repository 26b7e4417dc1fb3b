/*
 * Adapts a DescriptionString to the sink operations that the shared formatting templates expect.
 * Each function wraps the target in a sink that lives for that one call and hands it to the
 * matching template. The template works out digits, cuts and padding, then calls back Put and
 * PutFill, whose counts add up to the function's result.
 */
#include "runtime/format/format_description.h"

#include "runtime/format/format_core.h"

namespace oru {

namespace {

class DescriptionSink {
 public:
  explicit DescriptionSink(detail::DescriptionString& target) : target_(target) {}

  size_t Put(const char* text, size_t n) {
    target_.Append(text, n);
    return n;
  }

  size_t PutFill(wchar_t fill, size_t count) {
    const int narrow = format_internal::NarrowFill(fill);
    // Answering 0 keeps the total honest: "abc" at width 8 with such a fill reports 3, not 8.
    if (narrow < 0) return 0;
    target_.AppendFill(static_cast<char>(narrow), count);
    return count;
  }

 private:
  detail::DescriptionString& target_;
};

}  // namespace

size_t FormatPadded(detail::DescriptionString& target, const FormatSpec& spec, const char* text,
                    size_t length, const char* prefix, size_t prefix_length) {
  DescriptionSink sink(target);
  return format_internal::Padded(sink, spec, text, length, prefix, prefix_length);
}

size_t FormatCString(detail::DescriptionString& target, const FormatSpec& spec, const char* text) {
  DescriptionSink sink(target);
  return format_internal::CString(sink, spec, text);
}

size_t FormatString(detail::DescriptionString& target, const FormatSpec& spec, const char* text,
                    size_t length) {
  DescriptionSink sink(target);
  return format_internal::String(sink, spec, text, length);
}

size_t FormatUnsigned(detail::DescriptionString& target, const FormatSpec& spec, uint64_t value,
                      uint32_t base, const char* prefix, size_t prefix_length) {
  DescriptionSink sink(target);
  return format_internal::Unsigned(sink, spec, value, base, prefix, prefix_length);
}

size_t FormatInt32(detail::DescriptionString& target, const FormatSpec& spec, int32_t value) {
  DescriptionSink sink(target);
  // Masking to 32 bits undoes the sign extension to int64_t: -1 in base 16 gives ffffffff, not
  // sixteen f's.
  return format_internal::Signed(sink, spec, value, 32);
}

}  // namespace oru
