// The module's exported entry points, with C linkage.
//
// oruCreateObject(class id, context, out): for the categorizer service's
// class id, creates the service and stores it (one reference, owned by the
// caller) in *object, answering 0. Any other class id answers 0x80000100; a
// null context, a null out pointer or a context without a service locator
// answers 0x80000046. A failed creation answers the code of its exception,
// traced to the tracer that the context's locator gives. On every failure
// *object is left untouched.
//
// oruCanUnloadModule(): 0 while no object of the module is alive, else 1.
//
// Thread safety: both may be called from any thread; neither takes a lock.

#ifndef RZK_RUNTIME_MODULE_MODULE_ENTRY_H_
#define RZK_RUNTIME_MODULE_MODULE_ENTRY_H_

#include <cstdint>

#include "runtime/host/object.h"
#include "runtime/host/types.h"
#include "runtime/module/object_creation_context.h"

extern "C" {

__attribute__((visibility("default"))) oru::result_t oruCreateObject(
    std::uint32_t classId, oru::ObjectCreationContext* context,
    oru::IObject** object) noexcept;

__attribute__((visibility("default"))) oru::result_t oruCanUnloadModule() noexcept;

}  // extern "C"

#endif  // RZK_RUNTIME_MODULE_MODULE_ENTRY_H_
