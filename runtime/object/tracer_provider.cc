/*
 * Keeps one reference on a tracer or a service locator for as long as the provider object lives. A
 * looked-up tracer arrives with its reference, while a pointer passed in gets one added, so the
 * destructors can release either way.
 */
#include "runtime/object/tracer_provider.h"

#include "runtime/exception/get_interface_exception.h"
#include "runtime/object/interface_refs.h"
#include "runtime/trace/null_tracer.h"

namespace oru {
namespace {

ITracer* LookUpTracer(IServiceLocator* locator) {
  IObject* object = nullptr;
  const result_t result = locator->GetInterface(ITracer::kIid, 0, &object);
  if (Failed(result)) {
    // A failed lookup may still have stored an object, whose reference would leak through the
    // throw.
    if (object != nullptr) object->Release();
    throw GetInterfaceException("objclient", 103, ITracer::kIid, 0, result);
  }
  return static_cast<ITracer*>(object);
}

}  // namespace

TracerProvider::TracerProvider(IServiceLocator* locator) : tracer_(LookUpTracer(locator)) {}

TracerProvider::TracerProvider(ITracer* tracer) noexcept : tracer_(tracer) {
  if (tracer_ != nullptr) detail::AddRefInterface(tracer_);
}

TracerProvider::~TracerProvider() {
  // AddRefInterface counted nothing for the null tracer, so there is no reference to give back.
  if (tracer_ != nullptr && tracer_ != detail::NullTracer()) tracer_->Release();
}

ServiceLocatorProvider::ServiceLocatorProvider(IServiceLocator* locator) noexcept
    : locator_(locator) {
  if (locator_ != nullptr) locator_->AddRef();
}

ServiceLocatorProvider::~ServiceLocatorProvider() {
  if (locator_ != nullptr) locator_->Release();
}

}  // namespace oru
