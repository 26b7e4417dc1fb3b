// The description text of a framework exception (what() builds it once).
//
//   file(line): message. Properties:
//   name=value
//   ...
//   Call stack:
//    0# address
//
// ("file(line): message. Call stack:\n..." without properties.)

#ifndef RZK_RUNTIME_EXCEPTION_BUILD_DESCRIPTION_H_
#define RZK_RUNTIME_EXCEPTION_BUILD_DESCRIPTION_H_

#include "runtime/format/description_string.h"

namespace oru {
class exception;
}  // namespace oru

namespace oru::detail {

// Throws std::bad_alloc (or what copying a property value throws); nothing
// stays allocated then.
DescriptionString BuildDescription(const exception& e);

}  // namespace oru::detail

#endif  // RZK_RUNTIME_EXCEPTION_BUILD_DESCRIPTION_H_
