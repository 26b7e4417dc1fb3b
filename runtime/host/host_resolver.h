// rzk::IHostResolver: the host's name resolution (interface id 0xaca8563e).
//
// Slots: 3 Lookup (names to addresses; not used by the module), 4
// ReverseLookup. Thread safety: the service must accept calls from several
// threads at once.

#ifndef RZK_RUNTIME_HOST_HOST_RESOLVER_H_
#define RZK_RUNTIME_HOST_HOST_RESOLVER_H_

#include "runtime/host/object.h"
#include "runtime/string/basic_string.h"
#include "runtime/vector/vector.h"

namespace rzk {

class IHostResolver : public oru::IObject {
 public:
  static constexpr oru::iid_t kIid = 0xaca8563e;

  // Appends to `*addresses` the IP addresses (as text) of host `*hostName`.
  virtual oru::result_t Lookup(const oru::string_t* hostName,
                               oru::vector_t<oru::string_t>* addresses) noexcept = 0;
  // Appends to `*domains` the domain names of the IP address `*address`
  // (dotted IPv4 or IPv6 text); none found may answer success with no names.
  virtual oru::result_t ReverseLookup(const oru::string_t* address,
                                      oru::vector_t<oru::string_t>* domains) noexcept = 0;

 protected:
  ~IHostResolver() = default;
};

}  // namespace rzk

#endif  // RZK_RUNTIME_HOST_HOST_RESOLVER_H_
