// Named result codes of the framework facility (0x8000xxxx) and the
// platform facility (0x8001xxxx) that the module answers itself.
//
// Layout of a code: bit 31 failure, bits 30..16 facility (0 framework,
// 1 platform, 6 POSIX error numbers without a code of their own), bits 15..0
// the code within the facility.

#ifndef RZK_RUNTIME_RESULT_RESULT_CODES_H_
#define RZK_RUNTIME_RESULT_RESULT_CODES_H_

#include <cstdint>

#include "runtime/host/types.h"

namespace oru {

inline constexpr result_t kResultOk = 0x00000000;
inline constexpr result_t kResultFalse = 0x00000001;

inline constexpr result_t kErrorInterfaceNotSupported = 0x80000001;
inline constexpr result_t kErrorUnexpected = 0x80000040;
inline constexpr result_t kErrorOutOfMemory = 0x80000041;
inline constexpr result_t kErrorNotSupported = 0x80000042;
inline constexpr result_t kErrorNotImplemented = 0x80000043;
inline constexpr result_t kErrorBufferTooSmall = 0x80000044;
inline constexpr result_t kErrorAccessDenied = 0x80000045;
inline constexpr result_t kErrorInvalidArgument = 0x80000046;
inline constexpr result_t kErrorBadCast = 0x80000047;
inline constexpr result_t kErrorNotFound = 0x8000004c;
inline constexpr result_t kErrorLocked = 0x8000004f;
inline constexpr result_t kErrorMediaError = 0x80000059;
inline constexpr result_t kErrorInvalidSize = 0x8000005c;
inline constexpr result_t kErrorOutOfRange = 0x8000005e;
inline constexpr result_t kErrorOutOfSpace = 0x80000062;
inline constexpr result_t kErrorAlreadyDone = 0x80000067;
inline constexpr result_t kErrorInvalidState = 0x8000006a;
inline constexpr result_t kErrorUnknownException = 0x80000072;
inline constexpr result_t kErrorFileTooBig = 0x80000078;
inline constexpr result_t kErrorTraceLevelProhibited = 0x8000007a;
inline constexpr result_t kErrorClassNotFound = 0x80000100;
inline constexpr result_t kErrorNoCurrentException = 0x80000150;
inline constexpr result_t kErrorExceptionHasNoResult = 0x80000151;
inline constexpr result_t kErrorExceptionWithSuccess = 0x80000152;

inline constexpr result_t kErrorUnspecifiedPlatform = 0x80010100;
inline constexpr result_t kErrorInvalidHandle = 0x80010101;
inline constexpr result_t kErrorFileNotFound = 0x80010102;
inline constexpr result_t kErrorPathNotFound = 0x80010103;
inline constexpr result_t kErrorAlreadyExists = 0x80010105;
inline constexpr result_t kErrorBadImageFormat = 0x80010117;

// POSIX error numbers without a code of their own: 0x80060000 | number.
inline constexpr result_t kPosixFacilityBase = 0x80060000;

}  // namespace oru

#endif  // RZK_RUNTIME_RESULT_RESULT_CODES_H_
