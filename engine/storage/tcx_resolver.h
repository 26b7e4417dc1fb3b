// ZevDB's reverse resolver: the database library's IPResolverI over the
// host's reverse-DNS callbacks (a copy of the engine's tcx_dns_resolver).
//
// The callback's block is split into its NUL-terminated names, first to
// last; an empty name ends the list. The block and size start as null and 0
// before the callback, a null block gives no names whatever the size, and
// the block goes back through free_names on every path.
//
// Thread safety: Resolve keeps no state; it may run from several sessions at
// once when the callbacks allow it. Only allocation failures propagate.

#ifndef RZK_ENGINE_STORAGE_TCX_RESOLVER_H_
#define RZK_ENGINE_STORAGE_TCX_RESOLVER_H_

#include <string>
#include <vector>

#include "engine/storage/zev_db.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"
#include "url_database/ip_resolver.h"

namespace tarnex::tcx {

class ZevDB::TcxResolver final : public um::easy::IPResolverI, public ml::Traceability {
 public:
  TcxResolver(ml::SharedTracer tracer, const tcx_dns_resolver& dns)
      : ml::Traceability(std::move(tracer)), dns_(dns) {}
  ~TcxResolver() override = default;

  std::vector<std::string> Resolve(const std::string& ip) override;

 private:
  tcx_dns_resolver dns_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_TCX_RESOLVER_H_
