// ExceptionProperties: the named values an exception carries, in the order
// they were first set. Values are 32-bit integers set by the module; the bag
// reads and destroys any described value.
//
// Thread safety: none; belongs to its exception's data.

#ifndef RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTIES_H_
#define RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTIES_H_

#include <cstddef>
#include <cstdint>

#include "runtime/exception/exception_property.h"
#include "runtime/vector/vector.h"

namespace oru {

class ExceptionProperties {
 public:
  ExceptionProperties() = default;
  ~ExceptionProperties();

  ExceptionProperties(const ExceptionProperties&) = delete;
  ExceptionProperties& operator=(const ExceptionProperties&) = delete;

  // Set a property (tag 20 or 21). A new name is appended; a known one gets
  // the new value in its old place. A name longer than 31 characters, or
  // memory exhaustion, throws std::bad_alloc and changes nothing.
  void SetInt32(const char* name, size_t length, int32_t value);
  void SetUInt32(const char* name, size_t length, uint32_t value);

  // Name given as a C string literal.
  template <size_t N>
  void SetInt32(const char (&name)[N], int32_t value) {
    SetInt32(name, N - 1, value);
  }
  template <size_t N>
  void SetUInt32(const char (&name)[N], uint32_t value) {
    SetUInt32(name, N - 1, value);
  }

  // Set a property to a described value, whose data buffer the bag takes
  // over (also when it throws std::bad_alloc for a long name or memory).
  void SetValue(const char* name, size_t length, detail::AnyValue value);

  // The entry with the name, or null.
  const detail::ExceptionProperty* Find(const char* name, size_t length) const;

  const detail::ExceptionProperty* begin() const { return entries_.begin(); }
  const detail::ExceptionProperty* end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  void SetInteger(const char* name, size_t length, const detail::TypeView& view, uint32_t bits,
                  uint32_t tag);

  vector_t<detail::ExceptionProperty> entries_;
};

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_EXCEPTION_PROPERTIES_H_
