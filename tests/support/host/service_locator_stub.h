// A host service locator for tests: answers the services a test registered
// by interface id (adding a reference, as the host's locator does) and a
// failure code with a null out pointer for any other id.
//
// Thread safety: register services before the locator is shared; lookups
// may then come from any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_SERVICE_LOCATOR_STUB_H_
#define RZK_TESTS_SUPPORT_HOST_SERVICE_LOCATOR_STUB_H_

#include <cstdint>
#include <map>

#include "runtime/host/service_locator.h"
#include "tests/support/host/host_object.h"

namespace rzk::test {

class ServiceLocatorStub final : public HostObject<oru::IServiceLocator> {
 public:
  // The locator does not own `service`; it adds a reference per lookup.
  void Provide(oru::iid_t iid, oru::IObject* service) { services_[iid] = service; }
  // The result answered for ids without a service (default "Not found").
  void SetMissingResult(oru::result_t result) { missing_ = result; }

  oru::result_t GetInterface(oru::iid_t iid, std::uint32_t serviceKey,
                             oru::IObject** object) noexcept override;

  std::uint32_t Lookups() const { return lookups_; }

 private:
  std::map<oru::iid_t, oru::IObject*> services_;
  oru::result_t missing_ = 0x8000004c;
  std::uint32_t lookups_ = 0;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_HOST_SERVICE_LOCATOR_STUB_H_
