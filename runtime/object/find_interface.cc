/*
 * Scans two parallel arrays in step; both must hold count entries, and a count of 0 answers null.
 */
#include "runtime/object/find_interface.h"

namespace oru::detail {

void* FindInterface(void* object, iid_t iid, const iid_t* ids, const std::ptrdiff_t* positions,
                    std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    if (ids[i] == iid) return static_cast<char*>(object) + positions[i];
  }
  return nullptr;
}

}  // namespace oru::detail
