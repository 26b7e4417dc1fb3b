// oru::ObjectCreationContext: the record that the host passes to
// oruCreateObject and that the module hands to the creation of its class.
//
// The host owns the record and every object in it; the module takes its own
// references on what it keeps. Pointer-sized fields; the layout is part of
// the host interface.

#ifndef RZK_RUNTIME_MODULE_OBJECT_CREATION_CONTEXT_H_
#define RZK_RUNTIME_MODULE_OBJECT_CREATION_CONTEXT_H_

#include <cstddef>

namespace oru {

class IObject;
class IServiceLocator;
class IDataStorage;

struct ObjectCreationContext {
  IServiceLocator* serviceLocator;  // required
  void* reserved1;                  // not read by the module
  void* reserved2;
  void* reserved3;
  IObject* previousInstance;  // the instance to take over from, or null
  IDataStorage* dataStorage;  // holds the databases; required
};

static_assert(offsetof(ObjectCreationContext, previousInstance) == 32);
static_assert(offsetof(ObjectCreationContext, dataStorage) == 40);

}  // namespace oru

#endif  // RZK_RUNTIME_MODULE_OBJECT_CREATION_CONTEXT_H_
