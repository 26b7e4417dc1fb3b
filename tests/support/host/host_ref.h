// rzk::host::Ref<T>: holds one reference to a framework object on the host
// side and releases it when destroyed or reset.
//
// Out() hands the holder to a call that stores a new reference
// (`T**`), releasing what was held before. Not thread-safe itself; the
// object it holds is.

#ifndef RZK_TESTS_SUPPORT_HOST_HOST_REF_H_
#define RZK_TESTS_SUPPORT_HOST_HOST_REF_H_

#include <utility>

#include "runtime/host/object.h"
#include "runtime/host/types.h"

namespace rzk::host {

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over one reference the caller holds.
  explicit Ref(T* object) : object_(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  }
  T** Out() {
    reset();
    return &object_;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* release() { return std::exchange(object_, nullptr); }

  // QueryInterface of `object` for `Interface` into `*out`.
  template <class From>
  static oru::result_t Query(From* object, Ref* out) {
    return object->QueryInterface(T::kIid, reinterpret_cast<void**>(out->Out()));
  }

 private:
  T* object_ = nullptr;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_HOST_REF_H_
