// tcx_event_get_property: reads an event's properties inside the callback.

#include "engine/session/property_entry.h"
#include "engine/tcx.h"

extern "C" {

// The first entry with the key answers. The pointer handed out leads into that entry's holder, so
// it is valid only while the entry lives.
TCX_ERROR tcx_event_get_property(const tcx_event* event, std::uint32_t key,
                                 std::uint32_t /*reserved*/, const std::uint32_t** value,
                                 int* size) {
  if (event == nullptr || value == nullptr || size == nullptr) return TCX_INVALID_ARG;
  if (key < PT_CATEGORY || key > PT_REASON) return TCX_FALSE;
  for (const tarnex::tcx::PROPERTY_ENTRY& entry : event->properties) {
    if (entry.key != key) continue;
    // An entry without a holder is a failure, unlike an absent key, which answers TCX_FALSE.
    if (entry.value == nullptr) return TCX_FAILED;
    *value = entry.value->value32();
    *size = 4;
    return TCX_OK;
  }
  return TCX_FALSE;
}

}  // extern "C"
