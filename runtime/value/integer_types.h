// The two types the module itself describes: the signed and the unsigned
// 32-bit integer (primitive kinds 20 and 21). Their flags (0x1e) say they
// are copied as bytes and need no destruction, so the walkers are never
// entered for them.

#ifndef RZK_RUNTIME_VALUE_INTEGER_TYPES_H_
#define RZK_RUNTIME_VALUE_INTEGER_TYPES_H_

#include "runtime/value/type_descriptor.h"

namespace oru::detail {

inline constexpr uint8_t kIntegerTypeFlags = 0x1e;

// {no reference table, size 4, flags 0x1e, the two-byte body}.
TypeView Int32View();
TypeView UInt32View();

}  // namespace oru::detail

#endif  // RZK_RUNTIME_VALUE_INTEGER_TYPES_H_
