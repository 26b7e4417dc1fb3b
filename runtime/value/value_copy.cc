/*
 * Copies values whose layout is known only at run time, by decoding a type view into a body and
 * acting on its form. CopyValue handles one value and hands arrays, field lists, vectors and
 * AnyValues to the other functions, which come back to it for nested types. The kTypeCopyBytes
 * flag is tested on an inner type before descending and turns that part into a plain memory copy.
 * When a later part throws, the level that was building undoes the parts it had finished, so a
 * caller cleans up only its own.
 */
#include "runtime/value/value_copy.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/memory/throw_bad_alloc.h"
#include "runtime/value/custom_type_handler.h"
#include "runtime/value/value_destroy.h"
#include "runtime/value/value_ops.h"

namespace oru::detail {

namespace {

using value_internal::RawVector;

char* Bytes(void* p) { return static_cast<char*>(p); }
const char* Bytes(const void* p) { return static_cast<const char*>(p); }

// Counts whole elements and drops a trailing part: 20 bytes at stride 8 give 2. The zero stride
// check must come before the division; a null or reversed range counts as empty.
uint64_t ElementCount(const void* begin, const void* end, uint64_t stride) {
  if (stride == 0 || begin == nullptr || end <= begin) return 0;
  return static_cast<uint64_t>(Bytes(end) - Bytes(begin)) / stride;
}

void CopyBytes(void* destination, const void* source, uint64_t size) {
  // memcpy must not be given null pointers even for zero bytes, so an empty copy skips the call.
  if (size != 0) std::memcpy(destination, source, size);
}

bool IsStringKind(uint8_t kind) {
  return kind == kPrimitiveString || kind == kPrimitiveString16 || kind == kPrimitiveString32;
}

// Shares the object rather than duplicating it: the destination holds the same pointer with a
// reference of its own, which destroying the copy gives back. Null is stored without counting.
void CopyInterfaceAt(void* destination, const void* source) {
  IObject* object = *static_cast<IObject* const*>(source);
  if (object != nullptr) value_internal::AddRefObject(object);
  *static_cast<IObject**>(destination) = object;
}

// A plain value held without the bytes flag still gets its bytes, so that
// no destination is left unwritten.
void CopyPlain(const TypeView& view, void* destination, const void* source) {
  CopyBytes(destination, source, view.size);
}

void CopyField(const FieldEntry& field, void* destination, const void* source) {
  void* to = Bytes(destination) + field.offset;
  const void* from = Bytes(source) + field.offset;
  if ((field.view.flags & kTypeCopyBytes) != 0) {
    CopyBytes(to, from, field.view.size);
  } else {
    CopyValue(field.view, to, from);
  }
}

// Copies the fields from the cursor on; when a later field fails, the
// fields copied here are destroyed again, last first.
void CopyFieldsFrom(const TypeRecord* const* references, DescriptorCursor cursor, void* destination,
                    const void* source) {
  // Each level of the recursion holds one field, so unwinding visits the fields backwards: if the
  // third of three fails, the second is destroyed, then the first. Stack use grows with the number
  // of fields.
  FieldEntry field;
  if (!ReadField(references, cursor, &field)) return;
  // Stays outside the try block: if this field's own copy throws, there is no value here to
  // destroy, and only the earlier fields are undone.
  CopyField(field, destination, source);
  try {
    CopyFieldsFrom(references, cursor, destination, source);
  } catch (...) {
    if ((field.view.flags & kTypeNoDestroy) == 0) {
      DestroyValue(field.view, Bytes(destination) + field.offset);
    }
    throw;
  }
}

void CopyFields(const TypeRecord* const* references, DescriptorBlock fields, void* destination,
                const void* source) {
  if (fields.begin == nullptr) return;
  CopyFieldsFrom(references, DescriptorCursor{fields.begin, fields.end}, destination, source);
}

// Decides whether a pointer is counted. Copy and destroy must answer this alike, or a reference
// would be released that was never taken.
bool RefersToInterface(const TypeRecord* record) {
  return record != nullptr && HasCode(ParseTypeHeader(*record), TypeCode::Interface);
}

// The field list is read forwards, so this recurses to its end first and destroys each field on
// the way back.
void DestroyFieldsFromReversed(const TypeRecord* const* references, DescriptorCursor cursor,
                               void* structure) {
  FieldEntry field;
  if (!ReadField(references, cursor, &field)) return;
  DestroyFieldsFromReversed(references, cursor, structure);
  if ((field.view.flags & kTypeNoDestroy) == 0) {
    DestroyValue(field.view, Bytes(structure) + field.offset);
  }
}

// Rolls back a copied field list: its fields, last first.
void DestroyFieldsReversed(const TypeRecord* const* references, DescriptorBlock fields,
                           void* structure) {
  if (fields.begin == nullptr) return;
  DestroyFieldsFromReversed(references, DescriptorCursor{fields.begin, fields.end}, structure);
}

}  // namespace

// Reads end_ only now, through the reference, and so sees how far the copy loop got. If no element
// was finished, the range is empty and nothing is destroyed.
ArrayCopyRollback::~ArrayCopyRollback() {
  if (!dismissed_) DestroyArray(element_, stride_, begin_, end_);
}

// Does not test the flags of the view it is given; a caller wanting the byte shortcut goes through
// CopyBytesOrValue.
void CopyValue(const TypeView& view, void* destination, const void* source) {
  const TypeBody body = DecodeBody(view);
  switch (body.form) {
    case BodyForm::None:
      return;
    case BodyForm::Bytes:
      CopyPlain(view, destination, source);
      return;
    case BodyForm::Reference:
      if (body.record != nullptr) {
        // The referenced type's own size and flags govern the copy, not those of the view that
        // refers to it.
        CopyBytesOrValue(ParseTypeHeader(*body.record), destination, source);
      }
      return;
    case BodyForm::Primitive:
      if (IsStringKind(body.kind)) {
        value_internal::CopyString(body.kind, destination, source);
      } else if (body.kind == kPrimitiveAnyValue) {
        CopyAnyValue(*static_cast<AnyValue*>(destination), *static_cast<const AnyValue*>(source));
      } else {
        CopyPlain(view, destination, source);
      }
      return;
    case BodyForm::Array:
      if ((body.inner.flags & kTypeCopyBytes) != 0) {
        CopyBytes(destination, source, view.size);
        return;
      }
      // The view's size covers the whole array and the inner size is the stride: a 24-byte view of
      // 8-byte elements copies 3.
      CopyArray(body.inner, body.inner.size, source, Bytes(source) + view.size, destination);
      return;
    case BodyForm::Struct:
      CopyFields(view.references, body.fields[0], destination, source);
      return;
    case BodyForm::StructPair:
      CopyFieldLists(view.references, body.fields[0], body.fields[1], destination, source);
      return;
    case BodyForm::Interface:
      CopyInterfaceAt(destination, source);
      return;
    case BodyForm::Vector:
      CopyVector(destination, source, body.inner);
      return;
    case BodyForm::Optional: {
      const uint64_t size = body.inner.size;
      // The presence byte follows the payload: with an 8-byte inner type it is at offset 8. An
      // absent payload is not read, since it may hold no value.
      const char present = Bytes(source)[size];
      if (present != 0) CopyBytesOrValue(body.inner, destination, source);
      Bytes(destination)[size] = present;
      return;
    }
    case BodyForm::InterfaceReference:
      // Only a pointer to an interface type takes a reference; other pointers are copied as bare
      // bytes and own nothing.
      if (RefersToInterface(body.record)) {
        CopyInterfaceAt(destination, source);
      } else {
        CopyPlain(view, destination, source);
      }
      return;
    case BodyForm::Custom: {
      const CustomTypeHandler* handler = CustomHandlerOf(view.references);
      if (handler != nullptr) handler->Copy(destination, source);
      return;
    }
  }
}

void CopyBytesOrValue(const TypeView& view, void* destination, const void* source) {
  if ((view.flags & kTypeCopyBytes) != 0) {
    CopyBytes(destination, source, view.size);
  } else {
    CopyValue(view, destination, source);
  }
}

void CopyArray(const TypeView& element, uint64_t stride, const void* begin, const void* end,
               void* destination) {
  // The range is cut to whole elements here, and the calls below that take a length use count
  // times stride.
  const uint64_t count = ElementCount(begin, end, stride);
  if (count == 0) return;
  const TypeBody body = DecodeBody(element);
  switch (body.form) {
    case BodyForm::None:
      return;
    case BodyForm::Primitive:
      CopyPrimitiveArray(body.kind, stride, begin, Bytes(begin) + count * stride, destination);
      return;
    case BodyForm::Reference: {
      if (body.record == nullptr) return;
      // Resolves the reference once for the whole range instead of once per element, keeping the
      // caller's stride.
      const TypeView referenced = ParseTypeHeader(*body.record);
      if ((referenced.flags & kTypeCopyBytes) != 0) {
        CopyBytes(destination, begin, count * stride);
      } else {
        CopyArray(referenced, stride, begin, end, destination);
      }
      return;
    }
    default:
      break;
  }
  void* done = destination;
  // The guard keeps references to both `element` and `done`, so they must outlive it, and `done`
  // must be the variable that the loop updates.
  ArrayCopyRollback rollback(element, stride, destination, done);
  for (uint64_t i = 0; i < count; ++i) {
    CopyValue(element, Bytes(destination) + i * stride, Bytes(begin) + i * stride);
    // Moves on only after the element is complete. If the third copy throws, `done` is two strides
    // in, and the guard destroys element 1, then element 0.
    done = Bytes(destination) + (i + 1) * stride;
  }
  rollback.Dismiss();
}

void CopyPrimitiveArray(uint8_t kind, uint64_t stride, const void* begin, const void* end,
                        void* destination) {
  const uint64_t count = ElementCount(begin, end, stride);
  if (count == 0) return;
  if (!IsStringKind(kind) && kind != kPrimitiveAnyValue) {
    CopyBytes(destination, begin, count * stride);
    return;
  }
  // The guard needs a type view but only a kind is at hand, so a two-byte descriptor body is
  // built. DestroyArray decodes it back to the same kind. It is declared before the guard and
  // therefore outlives it.
  const uint8_t body[2] = {static_cast<uint8_t>(TypeCode::Primitive), kind};
  const TypeView element{nullptr, stride, 0, body, sizeof(body)};
  void* done = destination;
  ArrayCopyRollback rollback(element, stride, destination, done);
  for (uint64_t i = 0; i < count; ++i) {
    void* to = Bytes(destination) + i * stride;
    const void* from = Bytes(begin) + i * stride;
    if (kind == kPrimitiveAnyValue) {
      CopyAnyValue(*static_cast<AnyValue*>(to), *static_cast<const AnyValue*>(from));
    } else {
      value_internal::CopyString(kind, to, from);
    }
    done = Bytes(destination) + (i + 1) * stride;
  }
  rollback.Dismiss();
}

void CopyFieldLists(const TypeRecord* const* references, DescriptorBlock first,
                    DescriptorBlock second, void* destination, const void* source) {
  CopyFields(references, first, destination, source);
  try {
    CopyFields(references, second, destination, source);
  } catch (...) {
    // A failure in the second list has already undone that list's own fields, so only the first
    // list remains to be destroyed.
    DestroyFieldsReversed(references, first, destination);
    throw;
  }
}

void CopyVector(void* destination, const void* source, const TypeView& element) {
  const RawVector& from = *static_cast<const RawVector*>(source);
  IAllocator* allocator = from.allocator;
  // This reference belongs to the new vector. It is taken before allocating, and both failure
  // paths below must give it back.
  if (allocator != nullptr) value_internal::AddRefAllocator(allocator);
  RawVector copy{nullptr, nullptr, nullptr, allocator};
  // Counted in bytes, not elements, because RawVector holds char pointers.
  const size_t size = from.begin == nullptr ? 0 : static_cast<size_t>(from.end - from.begin);
  if (size != 0) {
    char* storage = static_cast<char*>(value_internal::AllocateWith(allocator, size));
    if (storage == nullptr) {
      if (allocator != nullptr) value_internal::ReleaseAllocator(allocator);
      ThrowBadAlloc();
    }
    try {
      if ((element.flags & kTypeCopyBytes) != 0) {
        std::memcpy(storage, from.begin, size);
      } else {
        CopyArray(element, element.size, from.begin, from.end, storage);
      }
    } catch (...) {
      // CopyArray has already destroyed the elements it made, so only raw storage is left. It must
      // be freed before the allocator reference is dropped.
      value_internal::DeallocateWith(allocator, storage);
      if (allocator != nullptr) value_internal::ReleaseAllocator(allocator);
      throw;
    }
    // The destination is written from this local after everything has succeeded, so it never
    // points at freed storage.
    copy.begin = storage;
    copy.end = storage + size;
    copy.capacityEnd = storage + size;
  }
  *static_cast<RawVector*>(destination) = copy;
}

void CopyAnyValue(AnyValue& destination, const AnyValue& source) {
  // Starts with null data, which is also the result when the source has no data or its type has
  // size zero.
  AnyValue copy{source.view, nullptr, source.tag};
  if (source.view.size != 0 && source.data != nullptr) {
    // Must come from malloc, because DestroyAnyValue returns the buffer with std::free.
    copy.data = std::malloc(source.view.size);
    if (copy.data == nullptr) ThrowBadAlloc();
    try {
      CopyBytesOrValue(source.view, copy.data, source.data);
    } catch (...) {
      std::free(copy.data);
      throw;
    }
  }
  destination = copy;
}

void CopyRange(const TypeView& view, const void* begin, const void* end, void* destination) {
  // The byte path copies the full distance between the pointers, while CopyArray rounds down to
  // whole elements: 20 bytes at size 8 copy 20 here but 16 there.
  if ((view.flags & kTypeCopyBytes) != 0) {
    if (begin != nullptr && end > begin) {
      std::memcpy(destination, begin, static_cast<size_t>(Bytes(end) - Bytes(begin)));
    }
    return;
  }
  CopyArray(view, view.size, begin, end, destination);
}

}  // namespace oru::detail
