// Reverse resolver handed to URL checks: the host names of an IP address.
//
// The interface's own Resolve answers no names; a caller that has a real
// resolver overrides it. Objects are never deleted through this interface
// (it has no virtual destructor), hence the protected destructor.

#ifndef RZK_URL_DATABASE_IP_RESOLVER_H_
#define RZK_URL_DATABASE_IP_RESOLVER_H_

#include <string>
#include <vector>

namespace um {
namespace easy {

class IPResolverI {
 public:
  // Never fails on a failed lookup (answers an empty list); only memory
  // exhaustion propagates.
  virtual std::vector<std::string> Resolve(const std::string& /*ip*/) { return {}; }

 protected:
  ~IPResolverI() = default;
};

}  // namespace easy
}  // namespace um

#endif  // RZK_URL_DATABASE_IP_RESOLVER_H_