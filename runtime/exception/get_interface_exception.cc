/*
 * Builds the exception for a service that could not be obtained, with the request and its result
 * as properties.
 */
#include "runtime/exception/get_interface_exception.h"

#include <cstddef>

namespace oru {

namespace {

// CaptureCallStack, exception and this constructor.
constexpr size_t kGetInterfaceSkipFrames = 3;

}  // namespace

GetInterfaceException::GetInterfaceException(const char* file, int32_t line, iid_t iid,
                                             uint32_t serviceKey, result_t result)
    : exception(file, line, "Can't get interface", kGetInterfaceSkipFrames) {
  // If a setter throws, the base is already constructed and its destructor releases the shared
  // data. GetResult looks for "oru.result" first.
  ExceptionProperties& properties = Properties();
  properties.SetUInt32("oru.iid", iid);
  properties.SetUInt32("oru.serviceKey", serviceKey);
  properties.SetInt32("oru.result", static_cast<int32_t>(result));
}

}  // namespace oru
