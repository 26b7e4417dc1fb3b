// oru::IUnpacker: the host service (interface id 0xda859bd3) that turns an
// opened storage item into a readable stream of its unpacked content.
//
// Slot 3 Unpack. Ownership: the stream comes with one reference for the
// caller; the item stays the caller's (the stream may keep its own reference).
// Thread safety: the host's unpacker must accept calls from any thread.

#ifndef RZK_RUNTIME_HOST_UNPACKER_H_
#define RZK_RUNTIME_HOST_UNPACKER_H_

#include "runtime/host/object.h"
#include "runtime/host/readable_stream.h"

namespace oru {

class IUnpacker : public IObject {
 public:
  static constexpr iid_t kIid = 0xda859bd3;

  // `item` is what IDataStorage::OpenItem gave; `*stream` receives the
  // unpacked content.
  virtual result_t Unpack(IObject* item, IReadableStream** stream) noexcept = 0;

 protected:
  ~IUnpacker() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_UNPACKER_H_
