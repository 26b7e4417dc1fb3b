// rzk::host::FolderDataStorage: the host's oru::IDataStorage over one folder
// of the file system.
//
// Item paths are relative to the root folder, parts joined with '/'; a
// leading '/' is ignored, and a path with an empty, "." or ".." part is
// refused (0x80000046), so no path leaves the root. OpenItem reads the whole
// file into a StorageItem (one reference for the caller); files of 4 GiB or
// more are refused with 0x80000078. GetItems lists the regular files of a
// folder, sorted by name; names the host's allocator (if any) is given to.
//
// The storage itself lives where its owner puts it (HostObject: it never
// frees itself). Failures of the file system answer their errno's code
// (oru::ResultFromErrno: a missing file 0x80010102).
//
// Thread safety: every method may be called from several threads at once;
// the counters are atomic. Set the allocator and the failure plan before the
// storage is shared.

#ifndef RZK_TESTS_SUPPORT_HOST_FOLDER_DATA_STORAGE_H_
#define RZK_TESTS_SUPPORT_HOST_FOLDER_DATA_STORAGE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "runtime/host/allocator.h"
#include "runtime/host/data_storage.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/object_ledger.h"

namespace rzk::host {

class FolderDataStorage final : public rzk::test::HostObject<oru::IDataStorage> {
 public:
  // `ledger` counts the opened items (may be null); `allocator`, when not
  // null, carries the names that GetItems makes.
  FolderDataStorage(std::string root, ObjectLedger* ledger, oru::IAllocator* allocator = nullptr);

  oru::result_t OpenItem(const oru::wstring_t* path, std::uint32_t mode,
                         oru::IObject** item) noexcept override;
  oru::result_t ItemExists(const oru::wstring_t* path, std::uint8_t* exists) noexcept override;
  oru::result_t RemoveItem(const oru::wstring_t* path) noexcept override;
  oru::result_t GetItems(const oru::wstring_t* folder,
                         oru::vector_t<oru::wstring_t>* names) noexcept override;

  // OpenItem of the item named `name` (its last path part) answers `result`.
  void FailOpen(const std::string& name, oru::result_t result) { failOpen_[name] = result; }
  // GetItems answers `result` (0 cancels).
  void FailListing(oru::result_t result) { failListing_ = result; }

  const std::string& root() const { return root_; }
  std::uint64_t OpenCalls() const { return openCalls_.load(); }
  std::uint64_t ListCalls() const { return listCalls_.load(); }

  // The file-system path of a storage path, or false when it is refused.
  bool Resolve(const oru::wstring_t& path, std::string* file) const;

 private:
  oru::result_t OpenItemOrThrow(const oru::wstring_t& path, oru::IObject** item);
  oru::result_t GetItemsOrThrow(const oru::wstring_t& folder, oru::vector_t<oru::wstring_t>* names);

  const std::string root_;
  ObjectLedger* const ledger_;
  oru::IAllocator* const allocator_;
  std::map<std::string, oru::result_t> failOpen_;
  oru::result_t failListing_ = 0;
  std::atomic<std::uint64_t> openCalls_{0};
  std::atomic<std::uint64_t> listCalls_{0};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_FOLDER_DATA_STORAGE_H_
