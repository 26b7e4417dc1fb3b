// rzk::host::IStorageItem: the host's face of an item opened from its data
// storage (interface id 0x5e0a17c3, a host id), and rzk::host::StorageItem,
// the item as FolderDataStorage makes it: the file's bytes read at opening.
//
// The module only passes an opened item from IDataStorage::OpenItem to
// IUnpacker::Unpack; the unpacker asks it for this interface.
//
// Ownership: GetBytes answers memory that lives as long as the item; a
// reader that outlives its reference takes one of its own.
// Thread safety: immutable after opening; any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_STORAGE_ITEM_H_
#define RZK_TESTS_SUPPORT_HOST_STORAGE_ITEM_H_

#include <cstdint>
#include <string>
#include <utility>

#include "runtime/host/object.h"
#include "tests/support/host/object_ledger.h"

namespace rzk::host {

class IStorageItem : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0x5e0a17c3;

  // The item's stored bytes (packed or not) and their count.
  virtual oru::result_t GetBytes(const char** data, std::uint64_t* size) noexcept = 0;

 protected:
  ~IStorageItem() = default;
};

class StorageItem final : public CountedObject<IStorageItem> {
 public:
  StorageItem(ObjectLedger* ledger, std::string name, std::string bytes)
      : CountedObject(ledger), name_(std::move(name)), bytes_(std::move(bytes)) {}

  oru::result_t GetBytes(const char** data, std::uint64_t* size) noexcept override {
    if (data == nullptr || size == nullptr) return oru::kErrorInvalidArgument;
    *data = bytes_.data();
    *size = bytes_.size();
    return oru::kResultOk;
  }

  const std::string& name() const { return name_; }

 private:
  ~StorageItem() override = default;

  const std::string name_;
  const std::string bytes_;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_STORAGE_ITEM_H_
