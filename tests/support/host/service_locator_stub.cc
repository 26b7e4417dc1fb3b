/*
 * Answers an interface lookup from the registered map, counting each call and adding one reference
 * per hit; an id registered with null counts as missing.
 */
#include "tests/support/host/service_locator_stub.h"

namespace rzk::test {

oru::result_t ServiceLocatorStub::GetInterface(oru::iid_t iid, std::uint32_t /*serviceKey*/,
                                               oru::IObject** object) noexcept {
  ++lookups_;
  const auto found = services_.find(iid);
  if (found == services_.end() || found->second == nullptr) {
    *object = nullptr;
    return missing_;
  }
  found->second->AddRef();
  *object = found->second;
  return 0;
}

}  // namespace rzk::test
