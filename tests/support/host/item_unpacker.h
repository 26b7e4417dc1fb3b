// rzk::host::ItemUnpacker: the host's oru::IUnpacker (interface id
// 0xda859bd3) over the items of FolderDataStorage.
//
// An item whose bytes begin with the gzip magic (1f 8b) is inflated through
// zlib, concatenated members included, into a stream that owns the result;
// any other item is served as it is, by a stream that borrows the item's
// bytes and keeps a reference on the item. A corrupt or truncated gzip item
// answers 0x80010117 ("Bad image format"), an unpacked size of 4 GiB or
// more 0x80000078, an object that is not an IStorageItem 0x80000046.
//
// Thread safety: Unpack may be called from several threads at once.

#ifndef RZK_TESTS_SUPPORT_HOST_ITEM_UNPACKER_H_
#define RZK_TESTS_SUPPORT_HOST_ITEM_UNPACKER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/host/unpacker.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/object_ledger.h"

namespace rzk::host {

class ItemUnpacker final : public rzk::test::HostObject<oru::IUnpacker> {
 public:
  // `ledger` counts the streams handed out (may be null).
  explicit ItemUnpacker(ObjectLedger* ledger) : ledger_(ledger) {}

  oru::result_t Unpack(oru::IObject* item, oru::IReadableStream** stream) noexcept override;

  // Every Unpack answers `result` (0 cancels).
  void FailAll(oru::result_t result) { failAll_.store(result); }
  // The `n`th Unpack from now (1 = the next) answers `result`; 0 cancels.
  void FailNth(std::uint64_t n, oru::result_t result);

  std::uint64_t UnpackCalls() const { return calls_.load(); }
  std::uint64_t GzipItems() const { return gzipItems_.load(); }

  // Inflates gzip `packed` into `*out`, at most `limit` bytes: 0, or the
  // failure code described above.
  static oru::result_t Gunzip(std::string_view packed, std::uint64_t limit, std::string* out);
  static bool IsGzip(std::string_view bytes);

 private:
  ObjectLedger* const ledger_;
  std::atomic<oru::result_t> failAll_{0};
  std::atomic<std::uint64_t> failAt_{0};
  std::atomic<oru::result_t> failAtResult_{0};
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::uint64_t> gzipItems_{0};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_ITEM_UNPACKER_H_
