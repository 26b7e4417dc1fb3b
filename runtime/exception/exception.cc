/*
 * Implements exceptions whose message, call stack, properties and finished description sit in one
 * reference-counted block that copies share. The short constructor leaves the block null and
 * GetData creates it on demand, so the readers here must handle null. what() builds the
 * description once, and a property set after that does not show in it. GetResult derives a code
 * from properties found by name.
 */
#include "runtime/exception/exception.h"

#include <cstring>

#include "runtime/exception/build_description.h"
#include "runtime/exception/call_stack.h"
#include "runtime/result/result_codes.h"
#include "runtime/result/result_from_errno.h"
#include "runtime/value/type_descriptor.h"

namespace oru {

namespace {

constexpr char kUnknownException[] = "Unknown exception";

// The property's 32-bit value when it has the tag and a 4-byte buffer.
bool ReadUInt32Property(const detail::ExceptionProperty* property, uint32_t tag, uint32_t* value) {
  // A property can hold other kinds of value, so tag, pointer and size must all fit before 4 bytes
  // are copied.
  if (property == nullptr || property->value.tag != tag || property->value.data == nullptr ||
      property->value.view.size < 4) {
    return false;
  }
  std::memcpy(value, property->value.data, sizeof(*value));
  return true;
}

}  // namespace

exception::exception(const char* file, int32_t line) noexcept : file_(file), line_(line) {}

exception::exception(const char* file, int32_t line, const char* message, size_t skip)
    : file_(file), line_(line) {
  // The destructor does not run when this constructor throws, so the block is released here. data_
  // is still null if creating the block was what failed.
  try {
    detail::ExceptionData& data = GetData();
    if (message != nullptr) data.message.Assign(message, std::strlen(message));
    data.callStack = CaptureCallStack(skip);
  } catch (...) {
    detail::ReleaseExceptionData(data_);
    data_ = nullptr;
    throw;
  }
}

exception::exception(const exception& other) noexcept
    : std::exception(other), file_(other.file_), line_(other.line_), data_(other.data_) {
  detail::AddRefExceptionData(data_);
}

exception& exception::operator=(const exception& other) noexcept {
  if (this != &other) {
    detail::AddRefExceptionData(other.data_);
    detail::ReleaseExceptionData(data_);
    file_ = other.file_;
    line_ = other.line_;
    data_ = other.data_;
  }
  return *this;
}

exception::~exception() { detail::ReleaseExceptionData(data_); }

detail::ExceptionData& exception::GetData() {
  if (data_ == nullptr) data_ = detail::CreateExceptionData();
  return *data_;
}

const char* exception::message() const noexcept {
  return data_ == nullptr ? "" : data_->message.data();
}

const detail::ExceptionProperty* exception::FindProperty(const char* name,
                                                         size_t length) const noexcept {
  if (data_ == nullptr) return nullptr;
  return data_->properties.Find(name, length);
}

const char* exception::what() const noexcept {
  if (data_ == nullptr) return kUnknownException;
  // A built description contains at least the "(", so empty means not built yet. Copies share the
  // block and so the text too.
  if (!data_->description.empty()) return data_->description.data();
  try {
    data_->description = detail::BuildDescription(*this);
    return data_->description.data();
  } catch (...) {
    // The description is still empty here, so a later call tries again.
    return data_->message.data();
  }
}

result_t exception::GetResult() const noexcept {
  uint32_t value;
  // The length leaves out the NUL: 10 for "oru.result". A property of that name with another tag
  // counts as absent, and the next source is tried.
  if (ReadUInt32Property(FindProperty("oru.result", 10), detail::kPrimitiveInt32, &value)) {
    return value;
  }
  if (ReadUInt32Property(FindProperty("os.result", 9), detail::kPrimitiveUInt32, &value)) {
    return ResultFromErrno(value);
  }
  return GetModuleResult();
}

result_t exception::GetModuleResult() const noexcept {
  const detail::ExceptionProperty* property = FindProperty("os.module_result", 16);
  if (property == nullptr || property->value.tag != detail::kPrimitiveString ||
      property->value.data == nullptr || property->value.view.size < sizeof(string_t)) {
    return kErrorExceptionHasNoResult;
  }
  const string_t& text = *static_cast<const string_t*>(property->value.data);
  return text.empty() ? kResultOk : kErrorUnspecifiedPlatform;
}

Exception::Exception(const char* file, int32_t line, const char* message, size_t skip)
    : exception(file, line, message, skip) {
  // The skip count includes this frame. If a tail call removed it, one frame of the throwing code
  // would be left out instead.
  detail::KeepFrame();
}

wstring_t Exception::GetMessage() const { return message16_; }

}  // namespace oru
