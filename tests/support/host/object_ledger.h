// rzk::host::ObjectLedger: counts the objects a host hands out on the fly
// (opened items, unpacked streams, charset converters), and
// rzk::host::CountedObject, the base of such objects.
//
// A counted object starts with one reference (the receiver's), deletes
// itself in the Release that brings its count to 0, and is registered with
// its ledger from construction to destruction. A host whose ledger reads
// Live() == 0 has every such object back. The ledger must outlive every
// object registered with it.
//
// Thread safety: every operation may be called from any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_OBJECT_LEDGER_H_
#define RZK_TESTS_SUPPORT_HOST_OBJECT_LEDGER_H_

#include <atomic>
#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/result/result_codes.h"

namespace rzk::host {

class ObjectLedger {
 public:
  void OnCreated() noexcept { created_.fetch_add(1); }
  void OnDestroyed() noexcept { destroyed_.fetch_add(1); }

  std::uint64_t Created() const noexcept { return created_.load(); }
  std::uint64_t Destroyed() const noexcept { return destroyed_.load(); }
  // Objects made and not yet destroyed.
  std::uint64_t Live() const noexcept { return created_.load() - destroyed_.load(); }

 private:
  std::atomic<std::uint64_t> created_{0};
  std::atomic<std::uint64_t> destroyed_{0};
};

// IObject for a heap object of one interface chain: `Interface::kIid` and id
// 0 answer the same face. `ledger` may be null.
template <class Interface>
class CountedObject : public Interface {
 public:
  explicit CountedObject(ObjectLedger* ledger) noexcept : ledger_(ledger) {
    if (ledger_ != nullptr) ledger_->OnCreated();
  }
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;

  std::uint32_t AddRef() noexcept override { return count_.fetch_add(1) + 1; }

  std::uint32_t Release() noexcept override {
    const std::uint32_t count = count_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }

  oru::result_t QueryInterface(oru::iid_t iid, void** object) noexcept override {
    if (object == nullptr) return oru::kErrorInvalidArgument;
    if (iid != oru::IObject::kIid && iid != Interface::kIid) {
      return oru::kErrorInterfaceNotSupported;
    }
    AddRef();
    *object = static_cast<Interface*>(this);
    return oru::kResultOk;
  }

  std::uint32_t RefCount() const noexcept { return count_.load(); }

 protected:
  virtual ~CountedObject() {
    if (ledger_ != nullptr) ledger_->OnDestroyed();
  }

 private:
  ObjectLedger* const ledger_;
  std::atomic<std::uint32_t> count_{1};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_OBJECT_LEDGER_H_
