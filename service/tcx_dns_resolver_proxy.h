// tn::engines::TcxDnsResolverProxy: the context of the engine's reverse-DNS
// callbacks, over the host resolver.
//
// Resolve asks the host for the domain names of an IP address and packs them
// into one malloc'ed block of NUL-terminated names, which the engine gives
// back through FreeListCallback. Failures are traced at level 300 as check
// lines and answered with a TCX_ERROR (5 bad arguments, 8 not resolved, 4 no
// memory); an exception while the address or the list is built passes to the
// engine.
//
// Ownership: holds one reference to the resolver and one to the tracer (may
// be null); destroying it releases the tracer, then the resolver. Owned by
// tn::engines::TcxEngine. Thread safety: keeps no state between calls; the
// host resolver must accept calls from several threads.

#ifndef RZK_SERVICE_TCX_DNS_RESOLVER_PROXY_H_
#define RZK_SERVICE_TCX_DNS_RESOLVER_PROXY_H_

#include <cstdint>

#include "engine/tcx.h"
#include "runtime/host/host_resolver.h"
#include "runtime/host/tracer.h"
#include "runtime/object/non_copyable.h"
#include "runtime/object/object_ptr.h"

namespace tn::engines {

class TcxDnsResolverProxy : public oru::NonCopyable {
 public:
  TcxDnsResolverProxy(oru::ITracer* tracer, rzk::IHostResolver* resolver) noexcept;
  ~TcxDnsResolverProxy();

  // tcx_resolve_callback: 5 for a null context, else Resolve.
  static int ResolveCallback(void* context, const char* ipAddress,
                             char** resolvedDomainsList,
                             std::uint64_t* resolvedDomainsListSize);
  // tcx_free_callback: frees a block made by Resolve; null is ignored.
  static void FreeListCallback(void* context, char* resolvedDomainsList);

  int Resolve(const char* ipAddress, char** resolvedDomainsList,
              std::uint64_t* resolvedDomainsListSize);

  // The callbacks record for tcx_engine_set_dns_resolver.
  tcx_dns_resolver Record() noexcept;

 private:
  oru::ObjectPtr<rzk::IHostResolver> m_hostResolver;
  oru::ObjectPtr<oru::ITracer> m_tracer;
};

}  // namespace tn::engines

#endif  // RZK_SERVICE_TCX_DNS_RESOLVER_PROXY_H_
