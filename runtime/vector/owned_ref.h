// oru::OwnedRef: one counted reference to a framework object, as the element
// of a vector that owns its objects.
//
//   oru::object_vector_t<IStream> streams;
//   streams.emplace_back(stream);   // takes over the caller's reference
//   streams[0].get()->Read(...);
//   // destroying the vector releases every stream, in order
//
// It has the size and bytes of a plain interface pointer, so an
// object_vector_t reads, across the host boundary, as a vector of object
// pointers. A vector of raw interface pointers (oru::vector_t<I*>) holds no
// references and releases nothing.

#ifndef RZK_RUNTIME_VECTOR_OWNED_REF_H_
#define RZK_RUNTIME_VECTOR_OWNED_REF_H_

#include <type_traits>

#include "runtime/host/object.h"
#include "runtime/vector/vector.h"

namespace oru {

template <class Interface>
class OwnedRef {
 public:
  OwnedRef() noexcept = default;
  // Takes over one reference that the caller holds on `object` (may be null).
  explicit OwnedRef(Interface* object) noexcept : object_(object) {}
  // Copies add a reference.
  OwnedRef(const OwnedRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  OwnedRef(OwnedRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  OwnedRef& operator=(OwnedRef other) noexcept {
    Interface* old = object_;
    object_ = other.object_;
    other.object_ = old;
    return *this;
  }
  ~OwnedRef() {
    if (object_ != nullptr) object_->Release();
  }

  Interface* get() const noexcept { return object_; }
  Interface* operator->() const noexcept { return object_; }
  // Gives up the reference to the caller.
  Interface* release() noexcept {
    Interface* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  Interface* object_ = nullptr;
};

static_assert(sizeof(OwnedRef<IObject>) == sizeof(IObject*));
static_assert(std::is_standard_layout_v<OwnedRef<IObject>>);

// A vector that holds one reference on each of its objects.
template <class Interface>
using object_vector_t = vector_t<OwnedRef<Interface>>;

}  // namespace oru

#endif  // RZK_RUNTIME_VECTOR_OWNED_REF_H_
