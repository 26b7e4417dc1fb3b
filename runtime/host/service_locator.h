// oru::IServiceLocator: the host's service locator, passed to the module in
// the creation context.
//
// GetInterface (slot 3) looks a service up by interface id and service key
// (the module always passes key 0). On success `*object` holds the service
// with one reference that the caller releases; a negative result is a
// failure, and then `*object` is null or untouched.
//
// Thread safety: the host's locator may be called from any thread.

#ifndef RZK_RUNTIME_HOST_SERVICE_LOCATOR_H_
#define RZK_RUNTIME_HOST_SERVICE_LOCATOR_H_

#include <cstdint>

#include "runtime/host/object.h"

namespace oru {

class IServiceLocator : public IObject {
 public:
  virtual result_t GetInterface(iid_t iid, std::uint32_t serviceKey, IObject** object) noexcept = 0;

 protected:
  ~IServiceLocator() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_SERVICE_LOCATOR_H_
