/*
 * Ends the life of values described at run time and gives back what they own: strings, object
 * references, vector storage and AnyValue buffers. DestroyValue and DestroyArray decode a view and
 * call each other for nested types until they reach a leaf that owns something or nothing at all.
 * The kTypeNoDestroy flag is tested when descending into a referenced, inner or field type. The
 * memory of the value itself is left to the caller.
 */
#include "runtime/value/value_destroy.h"

#include <cstdlib>

#include "runtime/value/custom_type_handler.h"
#include "runtime/value/value_ops.h"

namespace oru::detail {

namespace {

using value_internal::RawVector;

char* Bytes(void* p) { return static_cast<char*>(p); }

// Number of whole elements of `stride` bytes in [begin, end).
uint64_t ElementCount(void* begin, void* end, uint64_t stride) {
  if (stride == 0 || begin == nullptr || end <= begin) return 0;
  return static_cast<uint64_t>(Bytes(end) - Bytes(begin)) / stride;
}

bool IsStringKind(uint8_t kind) {
  return kind == kPrimitiveString || kind == kPrimitiveString16 || kind == kPrimitiveString32;
}

// Kinds other than strings and AnyValue own nothing and fall through without effect.
void DestroyPrimitive(uint8_t kind, void* value) noexcept {
  if (IsStringKind(kind)) {
    value_internal::DestroyString(kind, value);
  } else if (kind == kPrimitiveAnyValue) {
    DestroyAnyValue(*static_cast<AnyValue*>(value));
  }
}

void ReleaseInterfaceAt(void* value) noexcept {
  IObject* object = *static_cast<IObject**>(value);
  if (object != nullptr) value_internal::ReleaseObject(object);
}

// True when the record's type is an interface pointer.
bool RefersToInterface(const TypeRecord* record) {
  return record != nullptr && HasCode(ParseTypeHeader(*record), TypeCode::Interface);
}

// The order is fixed: elements live in the storage, and the storage is returned through the
// allocator, so the allocator reference goes last.
void DestroyVector(const TypeView& element, uint64_t stride, void* value) noexcept {
  RawVector* vector = static_cast<RawVector*>(value);
  if (vector->begin != nullptr && (element.flags & kTypeNoDestroy) == 0) {
    DestroyArray(element, stride, vector->begin, vector->end);
  }
  // Makes the vector read as empty before its storage goes. `begin` is not cleared, so a vector
  // may be destroyed only once.
  vector->end = vector->begin;
  if (vector->begin != nullptr) {
    value_internal::DeallocateWith(vector->allocator, vector->begin);
  }
  // Runs even without storage, since an empty vector still holds its reference.
  if (vector->allocator != nullptr) {
    value_internal::ReleaseAllocator(vector->allocator);
  }
}

}  // namespace

// The flags of the view passed in are not tested here; callers that want to honour kTypeNoDestroy
// check before calling.
void DestroyValue(const TypeView& view, void* value) noexcept {
  const TypeBody body = DecodeBody(view);
  switch (body.form) {
    case BodyForm::None:
    case BodyForm::Bytes:
      return;
    case BodyForm::Reference:
      if (body.record != nullptr) {
        const TypeView referenced = ParseTypeHeader(*body.record);
        if ((referenced.flags & kTypeNoDestroy) == 0) DestroyValue(referenced, value);
      }
      return;
    case BodyForm::Primitive:
      DestroyPrimitive(body.kind, value);
      return;
    case BodyForm::Array:
      if ((body.inner.flags & kTypeNoDestroy) == 0) {
        // The end comes from the whole array's size and the stride from the inner type: 24 bytes
        // at 8 give 3 elements.
        DestroyArray(body.inner, body.inner.size, value, Bytes(value) + view.size);
      }
      return;
    case BodyForm::Struct:
      DestroyFields(view.references, body.fields[0], value);
      return;
    case BodyForm::StructPair:
      DestroyFieldLists(view.references, body.fields[0], body.fields[1], value);
      return;
    case BodyForm::Interface:
      ReleaseInterfaceAt(value);
      return;
    case BodyForm::Vector:
      DestroyVector(body.inner, body.inner.size, value);
      return;
    case BodyForm::Optional: {
      // The flag byte sits right after the payload. When it is zero the payload holds no value and
      // must not be touched.
      const bool present = Bytes(value)[body.inner.size] != 0;
      if (present && (body.inner.flags & kTypeNoDestroy) == 0) {
        DestroyValue(body.inner, value);
      }
      return;
    }
    case BodyForm::InterfaceReference:
      // Mirrors the copy: only pointers to interface types own a reference.
      if (RefersToInterface(body.record)) ReleaseInterfaceAt(value);
      return;
    case BodyForm::Custom: {
      const CustomTypeHandler* handler = CustomHandlerOf(view.references);
      if (handler != nullptr) handler->Destroy(value);
      return;
    }
  }
}

void DestroyArray(const TypeView& element, uint64_t stride, void* begin, void* end) noexcept {
  const uint64_t count = ElementCount(begin, end, stride);
  if (count == 0) return;
  const TypeBody body = DecodeBody(element);
  switch (body.form) {
    case BodyForm::None:
    case BodyForm::Bytes:
      return;
    case BodyForm::Primitive:
      DestroyPrimitiveArray(body.kind, stride, begin, Bytes(begin) + count * stride);
      return;
    case BodyForm::Reference: {
      if (body.record == nullptr) return;
      const TypeView referenced = ParseTypeHeader(*body.record);
      if ((referenced.flags & kTypeNoDestroy) == 0) {
        // Keeps the caller's stride and switches only the type, so the reference is resolved once
        // per range.
        DestroyArray(referenced, stride, begin, end);
      }
      return;
    }
    default:
      // The index is unsigned, so it is tested before it is decremented: a count of 3 visits 2, 1,
      // 0 and stops without wrapping.
      for (uint64_t i = count; i-- > 0;) {
        DestroyValue(element, Bytes(begin) + i * stride);
      }
      return;
  }
}

void DestroyPrimitiveArray(uint8_t kind, uint64_t stride, void* begin, void* end) noexcept {
  // Leaves early so that a long range of plain numbers is not walked for nothing.
  if (!IsStringKind(kind) && kind != kPrimitiveAnyValue) return;
  const uint64_t count = ElementCount(begin, end, stride);
  for (uint64_t i = count; i-- > 0;) {
    DestroyPrimitive(kind, Bytes(begin) + i * stride);
  }
}

void DestroyFields(const TypeRecord* const* references, DescriptorBlock fields,
                   void* structure) noexcept {
  if (fields.begin == nullptr) return;
  DescriptorCursor cursor{fields.begin, fields.end};
  FieldEntry field;
  // ReadField advances the cursor and returns false at the end of the list. Fields go in forward
  // order here, unlike the rollback of a failed copy.
  while (ReadField(references, cursor, &field)) {
    if ((field.view.flags & kTypeNoDestroy) == 0) {
      DestroyValue(field.view, Bytes(structure) + field.offset);
    }
  }
}

void DestroyFieldLists(const TypeRecord* const* references, DescriptorBlock first,
                       DescriptorBlock second, void* structure) noexcept {
  DestroyFields(references, first, structure);
  DestroyFields(references, second, structure);
}

void DestroyAnyValue(AnyValue& value) noexcept {
  if (value.data == nullptr) return;
  if ((value.view.flags & kTypeNoDestroy) == 0) {
    // The contents must go before the buffer that holds them.
    DestroyValue(value.view, value.data);
  }
  std::free(value.data);
  // Makes a second call return at the null check instead of freeing twice.
  value.data = nullptr;
}

}  // namespace oru::detail
