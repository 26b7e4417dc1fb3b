/*
 * Forwards reference calls to the object, except AddRef on the null tracer; ReleaseInterface makes
 * no such exception, so TracerProvider tests for that tracer itself.
 */
#include "runtime/object/interface_refs.h"

#include "runtime/host/object.h"
#include "runtime/host/tracer.h"
#include "runtime/trace/null_tracer.h"

namespace oru::detail {

std::uint32_t AddRefInterface(IObject* object) noexcept {
  if (object == static_cast<IObject*>(NullTracer())) return 10;
  return object->AddRef();
}

std::uint32_t ReleaseInterface(IObject* object) noexcept { return object->Release(); }

}  // namespace oru::detail
