/*
 * Connects the type-driven copy and destroy code to the concrete string, object and allocator
 * types. Strings are chosen by primitive kind and built or destroyed in place; the remaining
 * functions forward to the object or to the allocator helpers.
 */
#include "runtime/value/value_ops.h"

#include <cstddef>
#include <new>

#include "runtime/host/object.h"
#include "runtime/memory/allocate_with.h"
#include "runtime/string/basic_string.h"
#include "runtime/value/type_descriptor.h"
#include "runtime/vector/vector.h"

namespace oru::value_internal {

// Vectors are accessed through RawVector casts, so both layouts must match. One element type
// suffices, as the members are pointers whatever the element.
static_assert(sizeof(RawVector) == sizeof(vector_t<char>));
static_assert(offsetof(RawVector, allocator) == 24);

namespace {

template <class String>
void DestroyAs(void* value) noexcept {
  static_cast<String*>(value)->~String();
}

}  // namespace

// An unknown kind is ignored, as in CopyString, so nothing is destroyed that was never built.
void DestroyString(unsigned kind, void* value) noexcept {
  switch (kind) {
    case detail::kPrimitiveString:
      DestroyAs<string_t>(value);
      return;
    case detail::kPrimitiveString16:
      DestroyAs<wstring_t>(value);
      return;
    case detail::kPrimitiveString32:
      DestroyAs<u32string_t>(value);
      return;
    default:
      return;
  }
}

void CopyString(unsigned kind, void* destination, const void* source) {
  switch (kind) {
    case detail::kPrimitiveString:
      ::new (destination) string_t(*static_cast<const string_t*>(source));
      return;
    case detail::kPrimitiveString16: {
      // An empty string sharing the source's allocator, then its units.
      const wstring_t& from = *static_cast<const wstring_t*>(source);
      wstring_t* copy = ::new (destination) wstring_t(from.allocator());
      try {
        copy->append(from.data(), from.size());
      } catch (...) {
        // The string was already fully constructed when append threw, so it must be destroyed by
        // hand. The other two kinds are built by a single constructor call and need no such step.
        copy->~wstring_t();
        throw;
      }
      return;
    }
    case detail::kPrimitiveString32:
      ::new (destination) u32string_t(*static_cast<const u32string_t*>(source));
      return;
    default:
      return;
  }
}

// Does not check for null; the callers do that first.
void AddRefObject(IObject* object) noexcept { object->AddRef(); }

void ReleaseObject(IObject* object) noexcept { object->Release(); }

void* AllocateWith(IAllocator* allocator, size_t size) noexcept {
  // The qualifier matters: the bare name would find this function again and recurse. Null means
  // failure, which CopyVector turns into an exception.
  return detail::AllocateWith(allocator, size);
}

void DeallocateWith(IAllocator* allocator, void* memory) noexcept {
  detail::DeallocateWith(allocator, memory);
}

void AddRefAllocator(IAllocator* allocator) noexcept { detail::AddRefAllocator(allocator); }

void ReleaseAllocator(IAllocator* allocator) noexcept { detail::ReleaseAllocator(allocator); }

}  // namespace oru::value_internal
