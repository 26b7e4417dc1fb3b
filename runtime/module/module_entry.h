// The logic behind the module's exported entry points. The module that links
// the libraries defines the extern "C" functions and hands these its class
// table; the runtime knows no class of its own.
//
// CreateModuleObject(classes, class id, context, out): for a class id in the
// table, creates the object with the class's creation function and stores
// it (one reference, owned by the caller) in *object, answering 0. Any other
// class id answers 0x80000100; a null context, a null out pointer or a
// context without a service locator answers 0x80000046. A failed creation
// answers the code of its exception, traced to the tracer that the context's
// locator gives. On every failure *object is left untouched.
//
// CanUnloadModule(): 0 while no object of the module is alive, else 1.
//
// Thread safety: both may be called from any thread; neither takes a lock.
// Neither throws.

#ifndef RZK_RUNTIME_MODULE_MODULE_ENTRY_H_
#define RZK_RUNTIME_MODULE_MODULE_ENTRY_H_

#include <cstdint>
#include <span>

#include "runtime/host/object.h"
#include "runtime/host/types.h"
#include "runtime/module/object_creation_context.h"

namespace oru {

// Creates one object of a class from the creation context (not null, with a
// locator) and answers it with one reference; throws on failure, leaving
// nothing allocated and the module's object count as it was.
using ClassCreationFunction = IObject* (*)(const ObjectCreationContext& context);

// One row of the module's class table.
struct ModuleClass {
  std::uint32_t classId;
  ClassCreationFunction create;
};

result_t CreateModuleObject(std::span<const ModuleClass> classes, std::uint32_t classId,
                            ObjectCreationContext* context, IObject** object) noexcept;

result_t CanUnloadModule() noexcept;

}  // namespace oru

#endif  // RZK_RUNTIME_MODULE_MODULE_ENTRY_H_
