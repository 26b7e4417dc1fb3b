#include "service/tcx_dns_resolver_proxy.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/string/basic_string.h"
#include "runtime/vector/vector.h"
#include "service/service_check.h"

namespace tn::engines {
namespace {

constexpr const char* kSource = "tcx_dns_resolver_proxy";

}  // namespace

TcxDnsResolverProxy::TcxDnsResolverProxy(oru::ITracer* tracer,
                                         rzk::IHostResolver* resolver) noexcept
    : m_hostResolver(oru::ObjectPtr<rzk::IHostResolver>::Share(resolver)),
      m_tracer(oru::ObjectPtr<oru::ITracer>::Share(tracer)) {}

TcxDnsResolverProxy::~TcxDnsResolverProxy() = default;

tcx_dns_resolver TcxDnsResolverProxy::Record() noexcept {
  return tcx_dns_resolver{&ResolveCallback, &FreeListCallback, this, nullptr};
}

int TcxDnsResolverProxy::ResolveCallback(void* context, const char* ipAddress,
                                         char** resolvedDomainsList,
                                         std::uint64_t* resolvedDomainsListSize) {
  if (context == nullptr) return TCX_INVALID_ARG;
  return static_cast<TcxDnsResolverProxy*>(context)->Resolve(ipAddress, resolvedDomainsList,
                                                             resolvedDomainsListSize);
}

void TcxDnsResolverProxy::FreeListCallback(void* /*context*/, char* resolvedDomainsList) {
  std::free(resolvedDomainsList);
}

int TcxDnsResolverProxy::Resolve(const char* ipAddress, char** resolvedDomainsList,
                                 std::uint64_t* resolvedDomainsListSize) {
  oru::ITracer* tracer = m_tracer.get();
  if (ipAddress == nullptr) {
    service::TraceCheckFailed(tracer, kSource, 77, "ipAddress");
    return TCX_INVALID_ARG;
  }
  if (resolvedDomainsListSize == nullptr) {
    service::TraceCheckFailed(tracer, kSource, 78, "resolvedDomainsListSize");
    return TCX_INVALID_ARG;
  }
  if (resolvedDomainsList == nullptr) {
    service::TraceCheckFailed(tracer, kSource, 79, "resolvedDomainsList");
    return TCX_INVALID_ARG;
  }
  *resolvedDomainsListSize = 0;
  *resolvedDomainsList = nullptr;

  const oru::string_t address(ipAddress);
  oru::vector_t<oru::string_t> resolvedDomains;
  const oru::result_t result = m_hostResolver->ReverseLookup(&address, &resolvedDomains);
  if (oru::Failed(result)) {
    service::TraceCheckResultFailed(tracer, kSource, 85,
                                    "m_hostResolver->ReverseLookup(ipAddress, resolvedDomains)",
                                    result);
    return TCX_NOT_RESOLVED;
  }
  if (resolvedDomains.empty()) {
    service::TraceCheckFailed(tracer, kSource, 86, "!resolvedDomains.empty()");
    return TCX_NOT_RESOLVED;
  }

  std::uint64_t blockSize = 0;
  bool tooLarge = false;
  for (const oru::string_t& name : resolvedDomains) {
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - blockSize;
    if (name.size() >= room) {
      tooLarge = true;
      break;
    }
    blockSize += name.size() + 1;
  }
  char* buffer = nullptr;
  if (!tooLarge && blockSize <= std::numeric_limits<std::size_t>::max()) {
    buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(blockSize)));
  }
  if (buffer == nullptr) {
    service::TraceCheckFailed(tracer, kSource, 93, "buffer");
    return TCX_NO_MEMORY;
  }
  char* cursor = buffer;
  for (const oru::string_t& name : resolvedDomains) {
    std::memcpy(cursor, name.data(), static_cast<std::size_t>(name.size()));
    cursor += name.size();
    *cursor++ = '\0';
  }
  *resolvedDomainsList = buffer;
  *resolvedDomainsListSize = blockSize;
  return TCX_OK;
}

}  // namespace tn::engines
