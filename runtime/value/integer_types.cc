#include "runtime/value/integer_types.h"

namespace oru::detail {

namespace {

// Each body is followed by a marker that lies outside it and is never read.
constexpr uint8_t kInt32Body[] = {0x01, kPrimitiveInt32, '<', 'E', 'N', 'D', '>'};
constexpr uint8_t kUInt32Body[] = {0x01, kPrimitiveUInt32, '<', 'E', 'N', 'D', '>'};

}  // namespace

TypeView Int32View() { return TypeView{nullptr, 4, kIntegerTypeFlags, kInt32Body, 2}; }

TypeView UInt32View() { return TypeView{nullptr, 4, kIntegerTypeFlags, kUInt32Body, 2}; }

}  // namespace oru::detail
