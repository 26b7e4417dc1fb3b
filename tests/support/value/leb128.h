// LEB128 encoding for tests that build type descriptors by hand: seven bits
// a byte, low group first, the top bit set on every byte but the last.

#ifndef RZK_TESTS_SUPPORT_VALUE_LEB128_H_
#define RZK_TESTS_SUPPORT_VALUE_LEB128_H_

#include <cstdint>
#include <vector>

namespace rzk::test {

inline std::vector<uint8_t> Leb128(uint32_t value) {
  std::vector<uint8_t> out;
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
  return out;
}

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_VALUE_LEB128_H_