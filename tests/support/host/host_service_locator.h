// rzk::host::HostServiceLocator: the host's oru::IServiceLocator, answering
// the services registered by interface id with one added reference each.
//
// An id without a service answers the missing result (0x8000004c "Not
// found" unless set) and a null out pointer. Services can be provided and
// withdrawn while the locator is in use; the locator keeps no reference of
// its own, so a service must outlive its registration.
//
// Thread safety: every operation may be called from several threads at once.

#ifndef RZK_TESTS_SUPPORT_HOST_HOST_SERVICE_LOCATOR_H_
#define RZK_TESTS_SUPPORT_HOST_HOST_SERVICE_LOCATOR_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "runtime/host/service_locator.h"
#include "tests/support/host/host_object.h"

namespace rzk::host {

class HostServiceLocator final : public rzk::test::HostObject<oru::IServiceLocator> {
 public:
  void Provide(oru::iid_t iid, oru::IObject* service);
  void Withdraw(oru::iid_t iid);
  // The result answered for ids without a service.
  void SetMissingResult(oru::result_t result) { missing_.store(result); }
  oru::result_t MissingResult() const { return missing_.load(); }

  oru::result_t GetInterface(oru::iid_t iid, std::uint32_t serviceKey,
                             oru::IObject** object) noexcept override;

  std::uint64_t Lookups() const { return lookups_.load(); }
  // Lookups of `iid`, answered or not.
  std::uint64_t LookupsOf(oru::iid_t iid) const;

 private:
  mutable std::mutex mutex_;
  std::map<oru::iid_t, oru::IObject*> services_;
  std::map<oru::iid_t, std::uint64_t> lookupsOf_;
  std::atomic<oru::result_t> missing_{0x8000004c};
  std::atomic<std::uint64_t> lookups_{0};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_HOST_SERVICE_LOCATOR_H_
