#include "runtime/module/module_entry.h"

#include <atomic>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/host/service_locator.h"
#include "runtime/host/tracer.h"
#include "runtime/module/module_class.h"
#include "runtime/object/module_object_count.h"
#include "runtime/result/result_codes.h"

namespace {

// The tracer that the context's locator gives (one reference), or null.
oru::ITracer* TracerOf(const oru::ObjectCreationContext& context) noexcept {
  oru::IObject* tracer = nullptr;
  context.serviceLocator->GetInterface(oru::ITracer::kIid, 0, &tracer);
  return static_cast<oru::ITracer*>(tracer);
}

}  // namespace

extern "C" oru::result_t oruCreateObject(std::uint32_t classId,
                                         oru::ObjectCreationContext* context,
                                         oru::IObject** object) noexcept {
  if (classId != oru::kUpdatableWebContentCategorizerClassId) {
    return oru::kErrorClassNotFound;
  }
  if (context == nullptr || object == nullptr ||
      context->serviceLocator == nullptr) {
    return oru::kErrorInvalidArgument;
  }
  try {
    *object =
        tn::web_content_categorizer_engine::CreateUpdatableWebContentCategorizer(
            *context);
    return oru::kResultOk;
  } catch (...) {
    oru::ITracer* tracer = TracerOf(*context);
    const oru::result_t result = oru::ManageCurrentException(tracer, nullptr);
    if (tracer != nullptr) tracer->Release();
    return result;
  }
}

extern "C" oru::result_t oruCanUnloadModule() noexcept {
  return oru::g_moduleObjectCount.load() == 0 ? oru::kResultOk
                                              : oru::kResultFalse;
}
