// oru::detail::ObjectImpl: completes a class T into a framework object.
//
// Layout: the counting base (empty), T with its interface faces, then the one
// atomic reference count. Memory comes from malloc and goes back to free.
// T lists its interfaces through oru::object::Ifaces / Combine (or its own
// `InterfaceList`); every face's AddRef, Release and QueryInterface act on
// the one count of the whole object.
//
//   auto* session = oru::detail::ObjectImpl<Session>::Create(args...);
//   // count 1, owned by the caller; session->Release() frees it.
//
// Thread safety: AddRef, Release and QueryInterface take no locks and may be
// called from any thread. The Release that brings the count to 0 runs the
// destructor on its thread, after T's OnFinalRelease() when T has one.

#ifndef RZK_RUNTIME_OBJECT_OBJECT_IMPL_H_
#define RZK_RUNTIME_OBJECT_OBJECT_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/host/object.h"
#include "runtime/memory/abi_v2_allocator.h"
#include "runtime/memory/throw_bad_alloc.h"
#include "runtime/object/find_interface.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/module_object_count.h"
#include "runtime/object/ref_counter.h"
#include "runtime/result/result_codes.h"

namespace oru::detail {

template <class Entry>
struct InterfaceEntry {
  using Face = Entry;
  static constexpr iid_t kId = Entry::kIid;
};
template <iid_t Id, class Interface>
struct InterfaceEntry<object::IdAs<Id, Interface>> {
  using Face = Interface;
  static constexpr iid_t kId = Id;
};

template <class Impl, class T>
class ObjectLifetimeBase : public ObjectModuleAutoLockTyped<T>, public T, public RefCounter {
 public:
  template <class... Args>
  explicit ObjectLifetimeBase(Args&&... args) : T(std::forward<Args>(args)...) {}
};

template <class T, class Allocator = abi_v2_allocator>
class ObjectImpl final : public ObjectLifetimeBase<ObjectImpl<T, Allocator>, T>, public Allocator {
  using Base = ObjectLifetimeBase<ObjectImpl<T, Allocator>, T>;

 public:
  // Allocates and constructs one object with count 1. Throws std::bad_alloc
  // when memory is short, or whatever T's constructor throws; then no memory
  // stays allocated and the module count is back where it was.
  template <class... Args>
  static ObjectImpl* Create(Args&&... args) {
    void* memory = Allocator::allocate(sizeof(ObjectImpl));
    if (memory == nullptr) ThrowBadAlloc();
    try {
      return ::new (memory) ObjectImpl(std::forward<Args>(args)...);
    } catch (...) {
      Allocator::deallocate(memory);
      throw;
    }
  }

  std::uint32_t AddRef() noexcept override { return this->Increment(); }

  std::uint32_t Release() noexcept override {
    const std::uint32_t count = this->Decrement();
    if (count == 0) {
      // A class that other objects still reach without a reference (by raw
      // pointer) unhooks itself here, while it is still whole.
      if constexpr (requires(T& t) { t.OnFinalRelease(); }) this->OnFinalRelease();
      this->~ObjectImpl();
      Allocator::deallocate(this);
    }
    return count;
  }

  result_t QueryInterface(iid_t iid, void** object) noexcept override {
    return Query(iid, object, typename T::InterfaceList());
  }

  // Reference count as it is now; for diagnostics and tests.
  std::uint32_t RefCount() const noexcept { return this->Count(); }

  ObjectImpl(const ObjectImpl&) = delete;
  ObjectImpl& operator=(const ObjectImpl&) = delete;

 private:
  template <class... Args>
  explicit ObjectImpl(Args&&... args) : Base(std::forward<Args>(args)...) {}
  ~ObjectImpl() = default;

  template <class Entry>
  std::ptrdiff_t PositionOf() noexcept {
    using Face = typename InterfaceEntry<Entry>::Face;
    T* whole = this;
    return reinterpret_cast<char*>(static_cast<Face*>(whole)) - reinterpret_cast<char*>(this);
  }

  template <class First, class... Rest>
  result_t Query(iid_t iid, void** object, object::TypeList<First, Rest...>) noexcept {
    // Id 0 answers the primary face, which is the first interface's.
    static constexpr iid_t kIds[] = {IObject::kIid, InterfaceEntry<First>::kId,
                                     InterfaceEntry<Rest>::kId...};
    const std::ptrdiff_t positions[] = {PositionOf<First>(), PositionOf<First>(),
                                        PositionOf<Rest>()...};
    void* face = FindInterface(this, iid, kIds, positions, sizeof(kIds) / sizeof(kIds[0]));
    if (face == nullptr) return kErrorInterfaceNotSupported;
    if (object == nullptr) return kErrorInvalidArgument;
    AddRef();
    *object = face;
    return kResultOk;
  }
};

}  // namespace oru::detail

#endif  // RZK_RUNTIME_OBJECT_OBJECT_IMPL_H_
