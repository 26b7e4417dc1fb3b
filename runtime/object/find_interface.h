// Lookup in a class's interface table: parallel lists of interface ids and
// face positions (byte distances from the start of the whole object).

#ifndef RZK_RUNTIME_OBJECT_FIND_INTERFACE_H_
#define RZK_RUNTIME_OBJECT_FIND_INTERFACE_H_

#include <cstddef>
#include <cstdint>

#include "runtime/host/types.h"

namespace oru::detail {

// The object's address plus the position of the first entry whose id is
// `iid`, or null when no entry has it.
void* FindInterface(void* object, iid_t iid, const iid_t* ids, const std::ptrdiff_t* positions,
                    std::size_t count) noexcept;

}  // namespace oru::detail

#endif  // RZK_RUNTIME_OBJECT_FIND_INTERFACE_H_
