// Scalar types of the host boundary: result codes and interface ids.
//
// A result code is a 32-bit value read as signed for the success test: the
// top bit marks a failure, 0 ("No error") and 1 ("False") are the success
// codes in use. An interface id is a 32-bit number that names an interface in
// QueryInterface and in the host's service locator.

#ifndef RZK_RUNTIME_HOST_TYPES_H_
#define RZK_RUNTIME_HOST_TYPES_H_

#include <cstdint>

namespace oru {

using result_t = std::uint32_t;
using iid_t = std::uint32_t;

constexpr bool Succeeded(result_t result) { return static_cast<std::int32_t>(result) >= 0; }
constexpr bool Failed(result_t result) { return !Succeeded(result); }

}  // namespace oru

#define ORU_SUCCEEDED(result) (::oru::Succeeded(result))
#define ORU_FAILED(result) (::oru::Failed(result))

#endif  // RZK_RUNTIME_HOST_TYPES_H_
