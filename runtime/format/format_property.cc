/*
 * Writes a property's name and "=", then copies its value and picks the output form by tag. Each
 * typed case asks the copy for the bytes it needs; a null answer, like an unlisted tag, leaves
 * `written` false and leads to the typeid form. The context's FormatSpec lays out the name and the
 * fallback's tag number, while typed values ignore it.
 */
#include "runtime/format/format_property.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/format/format_description.h"
#include "runtime/memory/throw_bad_alloc.h"
#include "runtime/string/basic_string.h"
#include "runtime/value/value_copy.h"
#include "runtime/value/value_destroy.h"

namespace oru {

namespace {

// A copy of a property's value that is destroyed and freed when it ends.
class ScopedValueCopy {
 public:
  explicit ScopedValueCopy(const detail::AnyValue& value) : view_(value.view) {
    // A null or zero-sized value leaves data_ null, so data() answers null and the destructor does
    // nothing.
    if (value.data == nullptr || view_.size == 0) return;
    void* data = std::malloc(view_.size);
    if (data == nullptr) detail::ThrowBadAlloc();
    // The destructor does not run for a constructor that throws, so the raw buffer must be freed
    // here.
    try {
      detail::CopyBytesOrValue(view_, data, value.data);
    } catch (...) {
      std::free(data);
      throw;
    }
    data_ = data;
  }

  ~ScopedValueCopy() {
    if (data_ == nullptr) return;
    if ((view_.flags & detail::kTypeNoDestroy) == 0) {
      detail::DestroyValue(view_, data_);
    }
    std::free(data_);
  }

  ScopedValueCopy(const ScopedValueCopy&) = delete;
  ScopedValueCopy& operator=(const ScopedValueCopy&) = delete;

  // The copied value when it has at least `size` bytes, else null.
  const void* data(size_t size) const { return view_.size >= size ? data_ : nullptr; }

 private:
  detail::TypeView view_;
  void* data_ = nullptr;
};

}  // namespace

size_t FormatProperty(detail::FormatContext& context, const detail::ExceptionProperty& property) {
  detail::DescriptionString& target = *context.target;
  // Direct Append calls report no count, so the result is taken from the growth in size.
  const size_t before = target.size();
  FormatString(target, context.spec, property.name, detail::PropertyNameLength(property.name));
  target.Append("=", 1);

  const ScopedValueCopy copy(property.value);
  const uint32_t tag = property.value.tag;
  bool written = false;
  switch (tag) {
    case detail::kPrimitiveInt32:
    case detail::kPrimitiveUInt32:
      if (const void* data = copy.data(4)) {
        int32_t value;
        std::memcpy(&value, data, sizeof(value));
        // Appended separately because HexFieldSpec fills before the prefix, which would put zeros
        // ahead of "0x". A property "code" holding 31 gives code=0x0000001f when the context's
        // width is 0.
        target.Append("0x", 2);
        // Base 16 prints the raw bits, so signed and unsigned tags can share this case.
        FormatInt32(target, HexFieldSpec(8), value);
        written = true;
      }
      break;
    case detail::kPrimitiveInt64:
    case detail::kPrimitiveUInt64:
      if (const void* data = copy.data(8)) {
        uint64_t value;
        std::memcpy(&value, data, sizeof(value));
        target.Append("0x", 2);
        FormatUnsigned(target, HexFieldSpec(16), value, 16, "", 0);
        written = true;
      }
      break;
    case detail::kPrimitiveString:
      if (const void* data = copy.data(sizeof(string_t))) {
        const string_t& text = *static_cast<const string_t*>(data);
        target.Append(text.data(), text.size());
        written = true;
      }
      break;
    default:
      break;
  }
  if (!written) {
    target.Append("<typeid=", 8);
    FormatUnsigned(target, context.spec, tag, context.spec.base, "", 0);
    target.Append(">", 1);
  }
  return target.size() - before;
}

}  // namespace oru
