// oru::GetInterfaceException: the host's service locator did not give a
// required service. Message "Can't get interface", properties "oru.iid",
// "oru.serviceKey" and "oru.result" (the locator's answer).

#ifndef RZK_RUNTIME_EXCEPTION_GET_INTERFACE_EXCEPTION_H_
#define RZK_RUNTIME_EXCEPTION_GET_INTERFACE_EXCEPTION_H_

#include <cstdint>

#include "runtime/exception/exception.h"
#include "runtime/host/types.h"

namespace oru {

class GetInterfaceException : public exception {
 public:
  // Throws std::bad_alloc instead when memory is short.
  __attribute__((noinline)) GetInterfaceException(const char* file, int32_t line, iid_t iid,
                                                  uint32_t serviceKey, result_t result);
};

}  // namespace oru

#endif  // RZK_RUNTIME_EXCEPTION_GET_INTERFACE_EXCEPTION_H_
