// oru::IObject: the base interface of every framework object, on both sides
// of the host boundary.
//
// The virtual table is part of the binary interface: AddRef is slot 0,
// Release slot 1, QueryInterface slot 2, and every derived interface
// continues from slot 3. No interface of the boundary has a virtual
// destructor (it would take slots); the protected destructor forbids
// deleting through an interface pointer. Objects free themselves in the
// Release that brings their count to 0.
//
// Thread safety: all three operations may be called from any thread.

#ifndef RZK_RUNTIME_HOST_OBJECT_H_
#define RZK_RUNTIME_HOST_OBJECT_H_

#include <cstdint>

#include "runtime/host/types.h"

namespace oru {

class IObject {
 public:
  static constexpr iid_t kIid = 0;

  // Adds one reference; answers the new count.
  virtual std::uint32_t AddRef() noexcept = 0;
  // Drops one reference; answers the new count. At 0 the object is gone.
  virtual std::uint32_t Release() noexcept = 0;
  // On a known id: adds a reference, stores the face in `*object`, answers 0.
  // Otherwise answers 0x80000001 and leaves `*object` as it was.
  virtual result_t QueryInterface(iid_t iid, void** object) noexcept = 0;

 protected:
  IObject() = default;
  IObject(const IObject&) = default;
  IObject& operator=(const IObject&) = default;
  ~IObject() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_OBJECT_H_
