// oru::IServiceUpdateTransaction: the face on which the host completes a hot
// update of a module's service (interface id 0x1b372503).
//
// Slot 3 Commit: the newly created instance takes over from the instance
// named as previous in its creation context. It answers nothing; a failed
// hand-over leaves the new instance working on its own.
//
// Thread safety: the service accepts the call from any thread.

#ifndef RZK_RUNTIME_HOST_SERVICE_UPDATE_TRANSACTION_H_
#define RZK_RUNTIME_HOST_SERVICE_UPDATE_TRANSACTION_H_

#include "runtime/host/object.h"

namespace oru {

class IServiceUpdateTransaction : public IObject {
 public:
  static constexpr iid_t kIid = 0x1b372503;

  virtual void Commit() noexcept = 0;

 protected:
  ~IServiceUpdateTransaction() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_SERVICE_UPDATE_TRANSACTION_H_
