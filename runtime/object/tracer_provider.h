// oru::TracerProvider: a base that holds the host's tracer with one reference
// for the life of its derived object; oru::ServiceLocatorProvider: the same
// for the host's service locator.
//
// The tracer may be null (nothing is traced then); the framework's static
// null tracer is held without counting. Thread safety: the held pointers do
// not change after construction, so the getters may be called from any
// thread.

#ifndef RZK_RUNTIME_OBJECT_TRACER_PROVIDER_H_
#define RZK_RUNTIME_OBJECT_TRACER_PROVIDER_H_

#include "runtime/host/service_locator.h"
#include "runtime/host/tracer.h"

namespace oru {

class TracerProvider {
 public:
  ITracer* GetTracer() const noexcept { return tracer_; }

  TracerProvider(const TracerProvider&) = delete;
  TracerProvider& operator=(const TracerProvider&) = delete;

 protected:
  // Asks `locator` (not null) for the tracer (0x6ef3329b, key 0); a failure
  // throws oru::GetInterfaceException ("objclient", 103).
  explicit TracerProvider(IServiceLocator* locator);
  // Adds a reference to `tracer`, which may be null.
  explicit TracerProvider(ITracer* tracer) noexcept;
  ~TracerProvider();

 private:
  ITracer* tracer_;
};

class ServiceLocatorProvider {
 public:
  IServiceLocator* GetServiceLocator() const noexcept { return locator_; }

  ServiceLocatorProvider(const ServiceLocatorProvider&) = delete;
  ServiceLocatorProvider& operator=(const ServiceLocatorProvider&) = delete;

 protected:
  // Adds a reference to `locator`, which may be null.
  explicit ServiceLocatorProvider(IServiceLocator* locator) noexcept;
  ~ServiceLocatorProvider();

 private:
  IServiceLocator* locator_;
};

}  // namespace oru

#endif  // RZK_RUNTIME_OBJECT_TRACER_PROVIDER_H_
