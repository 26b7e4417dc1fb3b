// tarnex::ILogicRedirector2<Service, Id>: the hot-update face of a service
// instance, through which an older instance of a module hands its callers
// over to a newer one (for the categorizer service: Service is
// IWebContentCategorizer and Id 0xc3cd5d72).
//
// Slots: 3 SetNextInstance (the newer instance as an IObject), 4
// AddPreviousInstance, 5 RemovePreviousInstance (an older instance's
// redirector). The list of older instances holds no references: an older
// instance leaves it when it is destroyed or follows another instance.
//
// The calls cross module instances: they answer result codes and never
// throw. Thread safety: any thread.

#ifndef RZK_SERVICE_LOGIC_REDIRECTOR_H_
#define RZK_SERVICE_LOGIC_REDIRECTOR_H_

#include "runtime/host/object.h"
#include "runtime/host/types.h"

namespace tarnex {

template <class Service, oru::iid_t Id>
class ILogicRedirector2 : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = Id;

  // Makes `instance` (a newer instance) this instance's successor: callers
  // are redirected to it from then on, and the older instances this one
  // leads are handed to it. 0x80000046 for null.
  virtual oru::result_t SetNextInstance(oru::IObject* instance) noexcept = 0;
  // Lists `instance` as an older instance; 0x80000067 when it is listed
  // already, 0x80000046 for null.
  virtual oru::result_t AddPreviousInstance(ILogicRedirector2* instance) noexcept = 0;
  // Takes `instance` off the list; 0x8000004c when it is not listed,
  // 0x80000046 for null.
  virtual oru::result_t RemovePreviousInstance(ILogicRedirector2* instance) noexcept = 0;

 protected:
  ~ILogicRedirector2() = default;
};

}  // namespace tarnex

#endif  // RZK_SERVICE_LOGIC_REDIRECTOR_H_
