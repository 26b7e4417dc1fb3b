/*
 * Keeps an exception's named values in a vector that is searched linearly, each entry owning its
 * value's buffer. The integer setters go through SetInteger, which copies the bits into a malloc
 * buffer and passes it to SetValue. From then on SetValue is responsible for the buffer, also when
 * it throws.
 */
#include "runtime/exception/exception_properties.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/memory/throw_bad_alloc.h"
#include "runtime/value/integer_types.h"
#include "runtime/value/value_destroy.h"

namespace oru {

ExceptionProperties::~ExceptionProperties() {
  for (detail::ExceptionProperty& entry : entries_) {
    detail::DestroyAnyValue(entry.value);
  }
}

void ExceptionProperties::SetInt32(const char* name, size_t length, int32_t value) {
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and the tag tells readers that it is
  // signed.
  SetInteger(name, length, detail::Int32View(), static_cast<uint32_t>(value),
             detail::kPrimitiveInt32);
}

void ExceptionProperties::SetUInt32(const char* name, size_t length, uint32_t value) {
  SetInteger(name, length, detail::UInt32View(), value, detail::kPrimitiveUInt32);
}

const detail::ExceptionProperty* ExceptionProperties::Find(const char* name, size_t length) const {
  return detail::FindProperty(entries_.begin(), entries_.end(), name, length);
}

void ExceptionProperties::SetInteger(const char* name, size_t length, const detail::TypeView& view,
                                     uint32_t bits, uint32_t tag) {
  // Checked before the malloc, so that a name that is too long leaves nothing to free.
  if (length > detail::kMaxPropertyNameLength) detail::ThrowBadAlloc();
  void* data = std::malloc(sizeof(bits));
  if (data == nullptr) detail::ThrowBadAlloc();
  std::memcpy(data, &bits, sizeof(bits));
  SetValue(name, length, detail::AnyValue{view, data, tag});
}

void ExceptionProperties::SetValue(const char* name, size_t length, detail::AnyValue value) {
  if (length > detail::kMaxPropertyNameLength) {
    detail::DestroyAnyValue(value);
    detail::ThrowBadAlloc();
  }
  for (detail::ExceptionProperty& entry : entries_) {
    if (detail::PropertyNameEquals(entry.name, name, length)) {
      detail::AnyValue old = entry.value;
      entry.value = value;
      detail::DestroyAnyValue(old);
      return;
    }
  }
  detail::ExceptionProperty entry;
  std::memset(entry.name, 0, sizeof(entry.name));
  std::memcpy(entry.name, name, length);
  // The last byte holds the number of unused characters: 31 - 10 = 21 for "oru.result", 0 for a
  // name of 31.
  entry.name[detail::kMaxPropertyNameLength] =
      static_cast<char>(detail::kMaxPropertyNameLength - length);
  entry.value = value;
  try {
    entries_.push_back(entry);
  } catch (...) {
    // The entry did not reach the vector, so the destructor would never free this value.
    detail::DestroyAnyValue(value);
    throw;
  }
}

}  // namespace oru
