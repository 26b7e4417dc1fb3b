/*
 * Finds a class id in the caller's table, runs that row's creation function and turns whatever it
 * throws into a result code, while the unload test reads the live-object count.
 */
#include "runtime/module/module_entry.h"

#include <atomic>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/host/service_locator.h"
#include "runtime/host/tracer.h"
#include "runtime/object/module_object_count.h"
#include "runtime/result/result_codes.h"

namespace oru {
namespace {

// The tracer that the context's locator gives (one reference), or null.
ITracer* TracerOf(const ObjectCreationContext& context) noexcept {
  IObject* tracer = nullptr;
  // The result is ignored: a lookup that stores nothing leaves the null set above, and the caller
  // checks for that.
  context.serviceLocator->GetInterface(ITracer::kIid, 0, &tracer);
  return static_cast<ITracer*>(tracer);
}

}  // namespace

result_t CreateModuleObject(std::span<const ModuleClass> classes, std::uint32_t classId,
                            ObjectCreationContext* context, IObject** object) noexcept {
  const ModuleClass* found = nullptr;
  for (const ModuleClass& entry : classes) {
    if (entry.classId == classId) {
      found = &entry;
      break;
    }
  }
  // The id is judged before the pointers, so an unknown id answers kErrorClassNotFound even when
  // the context is null too.
  if (found == nullptr) {
    return kErrorClassNotFound;
  }
  if (context == nullptr || object == nullptr || context->serviceLocator == nullptr) {
    return kErrorInvalidArgument;
  }
  try {
    *object = found->create(*context);
    return kResultOk;
  } catch (...) {
    // Looked up only on failure, so a successful creation costs no lookup; the reference is
    // dropped once the exception has been handled.
    ITracer* tracer = TracerOf(*context);
    const result_t result = ManageCurrentException(tracer, nullptr);
    if (tracer != nullptr) tracer->Release();
    return result;
  }
}

result_t CanUnloadModule() noexcept {
  // Only a snapshot: another thread may create an object right after the load.
  return g_moduleObjectCount.load() == 0 ? kResultOk : kResultFalse;
}

}  // namespace oru
