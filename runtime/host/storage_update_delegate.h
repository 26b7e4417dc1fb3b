// app_core::service_manager::IStorageUpdateDelegate: the face through which
// the host runs a storage-update transaction on a service (interface id
// 0x08d05dd5).
//
// Slots: 3 PrepareUpdate, 4 CommitUpdate, 5 RollbackUpdate. The host prepares
// with the new storage, then commits or rolls back; a prepare while one is
// pending replaces it.
//
// Thread safety: the service accepts the calls from any thread.

#ifndef RZK_RUNTIME_HOST_STORAGE_UPDATE_DELEGATE_H_
#define RZK_RUNTIME_HOST_STORAGE_UPDATE_DELEGATE_H_

#include "runtime/host/data_storage.h"
#include "runtime/host/object.h"

namespace app_core::service_manager {

class IStorageUpdateDelegate : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x08d05dd5;

  // Builds what the update needs from `storage` (the service takes its own
  // references); a null storage answers 0x80000046.
  virtual oru::result_t PrepareUpdate(oru::IDataStorage* storage) noexcept = 0;
  // Makes the prepared update current.
  virtual oru::result_t CommitUpdate() noexcept = 0;
  // Drops the prepared update; succeeds also when none is pending.
  virtual oru::result_t RollbackUpdate() noexcept = 0;

 protected:
  ~IStorageUpdateDelegate() = default;
};

}  // namespace app_core::service_manager

#endif  // RZK_RUNTIME_HOST_STORAGE_UPDATE_DELEGATE_H_
