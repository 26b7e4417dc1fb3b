// oru::ObjectPtr: one counted reference to a framework object, released when
// the pointer goes.
//
//   oru::ObjectPtr<rzk::icu::ICaseMap> caseMap;
//   result = oru::GetService(locator, &caseMap);      // typed lookup, key 0
//   result = factory->Create(..., converter.Ref());  // fills an out pointer
//
// Move-only. Ref() drops what the pointer holds and answers the address for
// an out parameter that hands over one reference. Thread safety: one pointer
// belongs to one thread at a time; the counts themselves are atomic.

#ifndef RZK_RUNTIME_OBJECT_OBJECT_PTR_H_
#define RZK_RUNTIME_OBJECT_OBJECT_PTR_H_

#include <cstdint>
#include <type_traits>

#include "runtime/host/object.h"
#include "runtime/host/service_locator.h"

namespace oru {

template <class Interface>
class ObjectPtr {
  static_assert(std::is_base_of_v<IObject, Interface>);

 public:
  ObjectPtr() noexcept = default;
  // Takes over one reference that the caller holds on `object` (may be null).
  explicit ObjectPtr(Interface* object) noexcept : object_(object) {}
  ObjectPtr(ObjectPtr&& other) noexcept : object_(other.Detach()) {}
  ObjectPtr& operator=(ObjectPtr&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ObjectPtr(const ObjectPtr&) = delete;
  ObjectPtr& operator=(const ObjectPtr&) = delete;
  ~ObjectPtr() { Reset(); }

  // A new pointer that adds a reference of its own to `object`.
  static ObjectPtr Share(Interface* object) noexcept {
    if (object != nullptr) object->AddRef();
    return ObjectPtr(object);
  }

  Interface* get() const noexcept { return object_; }
  Interface* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Releases what is held and takes over `object`'s reference.
  void Reset(Interface* object = nullptr) noexcept {
    Interface* old = object_;
    object_ = object;
    if (old != nullptr) old->Release();
  }
  // Gives the reference up to the caller.
  Interface* Detach() noexcept {
    Interface* object = object_;
    object_ = nullptr;
    return object;
  }
  // Releases what is held; the address for an out parameter.
  Interface** Ref() noexcept {
    Reset();
    return &object_;
  }

 private:
  Interface* object_ = nullptr;
};

// Asks `locator` (not null) for Interface::kIid with service key 0. On
// success `*service` holds the service; a failure leaves it null. Answers the
// locator's result.
template <class Interface>
result_t GetService(IServiceLocator* locator, ObjectPtr<Interface>* service) noexcept {
  IObject* object = nullptr;
  const result_t result = locator->GetInterface(Interface::kIid, 0, &object);
  if (Failed(result)) {
    if (object != nullptr) object->Release();
    service->Reset();
    return result;
  }
  service->Reset(static_cast<Interface*>(object));
  return result;
}

}  // namespace oru

#endif  // RZK_RUNTIME_OBJECT_OBJECT_PTR_H_
