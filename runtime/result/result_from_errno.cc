#include "runtime/result/result_from_errno.h"

#include "runtime/result/result_codes.h"

namespace oru {

result_t ResultFromErrno(std::uint32_t error) {
  // Linux numbering; the numbers are spelt out because the mapping is part
  // of the module's interface, not of the C library it is built against.
  switch (error) {
    case 0:
      return kResultOk;
    case 1:   // EPERM
    case 13:  // EACCES
      return kErrorAccessDenied;
    case 2:  // ENOENT
      return kErrorFileNotFound;
    case 5:  // EIO
      return kErrorMediaError;
    case 8:  // ENOEXEC
      return kErrorBadImageFormat;
    case 9:  // EBADF
      return kErrorInvalidHandle;
    case 12:  // ENOMEM
      return kErrorOutOfMemory;
    case 16:  // EBUSY
    case 26:  // ETXTBSY
      return kErrorLocked;
    case 17:  // EEXIST
      return kErrorAlreadyExists;
    case 20:  // ENOTDIR
      return kErrorPathNotFound;
    case 22:  // EINVAL
      return kErrorInvalidArgument;
    case 27:  // EFBIG
      return kErrorFileTooBig;
    case 28:  // ENOSPC
      return kErrorOutOfSpace;
    case 36:  // ENAMETOOLONG
      return kErrorInvalidSize;
    case 40:  // ELOOP
      return kErrorInvalidState;
    case 75:  // EOVERFLOW
      return kErrorBufferTooSmall;
    default:
      break;
  }
  if (error <= 0xffff) return kPosixFacilityBase | error;
  return kErrorUnspecifiedPlatform;
}

}  // namespace oru
