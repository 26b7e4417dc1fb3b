// oru::IDataStorage: the host's storage of database items, passed to the
// module in the creation context and in every storage update.
//
// Slots: 3 OpenItem, 4 ItemExists, 5 RemoveItem, 6 GetItems. The module calls
// OpenItem (mode 0) and GetItems; the others complete the face for the host.
// Paths are folder-relative names joined with '/'.
//
// Ownership: the storage is a counted object; OpenItem hands out a new
// reference that the caller releases.
// Thread safety: the host decides; the module may call from several threads.

#ifndef RZK_RUNTIME_HOST_DATA_STORAGE_H_
#define RZK_RUNTIME_HOST_DATA_STORAGE_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/string/basic_string.h"
#include "runtime/vector/vector.h"

namespace oru {

// The one opening mode the module uses: read.
inline constexpr std::uint32_t kOpenItemRead = 0;

class IDataStorage : public IObject {
 public:
  // Opens the item at `path` (never null); `*item` receives the opened item
  // with one reference, to be passed to IUnpacker::Unpack.
  virtual result_t OpenItem(const wstring_t* path, std::uint32_t mode,
                            IObject** item) noexcept = 0;
  // `*exists` receives 1 when an item is stored at `path`, else 0.
  virtual result_t ItemExists(const wstring_t* path, std::uint8_t* exists) noexcept = 0;
  virtual result_t RemoveItem(const wstring_t* path) noexcept = 0;
  // Appends to `*names` the names of the items in `folder` (without the
  // folder), in the storage's own order.
  virtual result_t GetItems(const wstring_t* folder, vector_t<wstring_t>* names) noexcept = 0;

 protected:
  ~IDataStorage() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_DATA_STORAGE_H_
