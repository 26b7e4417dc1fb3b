// Copying of values described by type descriptors.
//
// Every copy constructs into memory that holds no value yet. A failure
// (std::bad_alloc, std::length_error from strings, or whatever a custom
// handler throws) destroys what the failing copy had already built, last
// first, before it goes on: the destination then holds no value. This holds
// for the elements of a range, the fields of a structure and the storage of
// a vector alike.
//
// Thread safety: works only on the values given to it; reference counts of
// interfaces and allocators are atomic.

#ifndef RZK_RUNTIME_VALUE_VALUE_COPY_H_
#define RZK_RUNTIME_VALUE_VALUE_COPY_H_

#include <cstdint>

#include "runtime/value/any_value.h"
#include "runtime/value/type_descriptor.h"

namespace oru::detail {

// Constructs at `destination` a copy of the value at `source`.
void CopyValue(const TypeView& view, void* destination, const void* source);

// The view's size in bytes when its flags have kTypeCopyBytes, else
// CopyValue.
void CopyBytesOrValue(const TypeView& view, void* destination, const void* source);

// Copies the elements of [begin, end), `stride` bytes apart, first to last.
void CopyArray(const TypeView& element, uint64_t stride, const void* begin, const void* end,
               void* destination);

// The same for a range of one primitive kind.
void CopyPrimitiveArray(uint8_t kind, uint64_t stride, const void* begin, const void* end,
                        void* destination);

// The first list's fields, then the second's.
void CopyFieldLists(const TypeRecord* const* references, DescriptorBlock first,
                    DescriptorBlock second, void* destination, const void* source);

// Constructs the oru::vector_t at `destination` as a copy of `source`: the
// same allocator (one more reference) and storage of exactly the source's
// size (no storage for an empty source).
void CopyVector(void* destination, const void* source, const TypeView& element);

// Constructs `destination` as a copy: same view and tag, a new data buffer.
void CopyAnyValue(AnyValue& destination, const AnyValue& source);

// The whole range as bytes when the view's flags have kTypeCopyBytes, else
// CopyArray with the view's size as stride.
void CopyRange(const TypeView& view, const void* begin, const void* end, void* destination);

// Scope guard of a range copy: unless dismissed, it destroys the completed
// elements [begin, *end) last first when it is left. The copy dismisses it
// once every element is done, so that a copy running inside a destructor
// during unwinding keeps what it built.
class ArrayCopyRollback {
 public:
  ArrayCopyRollback(const TypeView& element, uint64_t stride, void* begin, void* const& end)
      : element_(element), stride_(stride), begin_(begin), end_(end) {}
  ~ArrayCopyRollback();

  ArrayCopyRollback(const ArrayCopyRollback&) = delete;
  ArrayCopyRollback& operator=(const ArrayCopyRollback&) = delete;

  void Dismiss() { dismissed_ = true; }

 private:
  const TypeView& element_;
  const uint64_t stride_;
  void* const begin_;
  void* const& end_;
  bool dismissed_ = false;
};

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_VALUE_COPY_H_
