// Host-side framework objects for tests: a reference count that a test can
// read, and QueryInterface over a fixed list of interfaces.
//
// A host object lives where the test puts it (stack or fixture) and never
// frees itself: the count starts at 1 (the test's own reference), and a
// balanced test ends with RefCount() == 1. Release to 0 is recorded, so a
// test can also see an over-release.
//
// Thread safety: AddRef, Release and QueryInterface are atomic and may be
// called from any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_HOST_OBJECT_H_
#define RZK_TESTS_SUPPORT_HOST_HOST_OBJECT_H_

#include <atomic>
#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/result/result_codes.h"

namespace rzk::test {

// Implements IObject for a host class deriving from `Interface` (one
// interface chain: Interface's kIid and id 0 answer the same face).
template <class Interface>
class HostObject : public Interface {
 public:
  HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  std::uint32_t AddRef() noexcept override {
    addRefCalls_.fetch_add(1);
    return count_.fetch_add(1) + 1;
  }

  std::uint32_t Release() noexcept override {
    releaseCalls_.fetch_add(1);
    const std::uint32_t count = count_.fetch_sub(1) - 1;
    if (count == 0) releasedToZero_.fetch_add(1);
    return count;
  }

  oru::result_t QueryInterface(oru::iid_t iid, void** object) noexcept override {
    queryCalls_.fetch_add(1);
    if (iid != oru::IObject::kIid && iid != Interface::kIid) {
      return oru::kErrorInterfaceNotSupported;
    }
    AddRef();
    *object = static_cast<Interface*>(this);
    return oru::kResultOk;
  }

  std::uint32_t RefCount() const { return count_.load(); }
  std::uint32_t AddRefCalls() const { return addRefCalls_.load(); }
  std::uint32_t ReleaseCalls() const { return releaseCalls_.load(); }
  std::uint32_t QueryCalls() const { return queryCalls_.load(); }
  // How often a Release brought the count to 0 (should stay 0 in a test that
  // keeps its own reference).
  std::uint32_t ReleasedToZero() const { return releasedToZero_.load(); }

 protected:
  ~HostObject() = default;

 private:
  std::atomic<std::uint32_t> count_{1};
  std::atomic<std::uint32_t> addRefCalls_{0};
  std::atomic<std::uint32_t> releaseCalls_{0};
  std::atomic<std::uint32_t> queryCalls_{0};
  std::atomic<std::uint32_t> releasedToZero_{0};
};

// A host object of the bare IObject interface, for reference-count tests.
class PlainHostObject final : public HostObject<oru::IObject> {};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_HOST_HOST_OBJECT_H_
