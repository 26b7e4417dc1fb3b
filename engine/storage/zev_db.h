// The URL and keyword database (storage type 1): one "DOZO" image loaded
// piece by piece into a DarEde check factory over legacy URL masks, committed
// with the last piece, then matched by URL (mode 1) and keywords (mode 2).
//
// Ownership: owns its check factory and resolver; the case map and the DNS
// callbacks' contexts belong to the engine's caller and must outlive the
// storage. The DNS record is copied at construction.
//
// Thread safety: load runs on one thread before any session matches; match
// may then run from several sessions at once: every query works on a
// checker or matcher of its own and only reads the loaded data.
//
// Exceptions: load never throws a std::exception (it answers 12). Queries
// let the URL parser's um::Error and allocation failures pass to the caller.

#ifndef RZK_ENGINE_STORAGE_ZEV_DB_H_
#define RZK_ENGINE_STORAGE_ZEV_DB_H_

#include <memory>

#include <boost/shared_ptr.hpp>

#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"
#include "url_database/check_factory.h"

namespace tarnex::tcx {

class ZevDB : public TStorage, public ml::Traceability {
 public:
  class TcxResolver;  // engine/storage/tcx_resolver.h

  // Throws what the check factory's creation throws.
  ZevDB(ml::SharedTracer tracer, icu::ICaseMap* caseMap, const tcx_dns_resolver& dns);
  // Over a check factory of the caller's (tests); factory must not be null.
  ZevDB(ml::SharedTracer tracer, icu::ICaseMap* caseMap, const tcx_dns_resolver& dns,
        boost::shared_ptr<um::easy::CheckFactoryI> factory);
  ~ZevDB() override;

  ZevDB(const ZevDB&) = delete;
  ZevDB& operator=(const ZevDB&) = delete;

  // 0 for a loaded piece (the last one also committed), 12 otherwise.
  TCX_ERROR load(const void* data, std::size_t size, bool lastPiece) override;
  int getType() override { return TCX_DB_LEGACY; }
  // Modes 1 and 2 empty out first; any other mode answers 2 and leaves it.
  TCX_ERROR match(const char* text, int length, int mode, MatchResultList* out) override;

  // 0 with the hits (a white URL as one record of category 0, weight 100);
  // 1 for a black verdict without hits; 10 when the URL is unknown.
  TCX_ERROR Url(const char* url, MatchResultList& out);
  // 0 with the hits in the lower-cased text; 10 for none; the case map's
  // result when lowering fails; 3 without a case map; 5 for a null text or
  // a negative length.
  TCX_ERROR matchKeywords(const char* text, int length, MatchResultList& out);

 private:
  icu::ICaseMap* caseMap_;  // not owned
  boost::shared_ptr<um::easy::CheckFactoryI> factory_;
  std::unique_ptr<TcxResolver> resolver_;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_ZEV_DB_H_
