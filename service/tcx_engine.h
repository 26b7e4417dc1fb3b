// tn::engines::TcxEngine: the engine handle, its database handles and the
// objects the engine calls back (text-service adapters, DNS resolver proxy).
//
//   auto engine = tn::engines::TcxEngine::Create(tracer);
//   engine->SetOption(TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
//   engine->SetIcuFacade(tracer, caseMap, detector, converterFactory);
//   engine->SetDnsResolver(tracer, resolver);
//   engine->Start();
//   engine->LoadDatabase(TCX_DB_LEGACY, urlItems);
//   engine->LoadDatabase(TCX_DB_SCRIPTS, scriptItems);
//   tn::engines::TcxSession session(engine);
//
// Ownership: always held by std::shared_ptr (one allocation with its
// counts). The last share destroys, in order, the database handles (in load
// order), the engine handle, then the converter-factory, charset-detector
// and case-map adapters and last the DNS proxy: the engine outlives its
// databases, and what it calls back outlives the engine.
//
// Thread safety: configured and loaded by one thread before it is shared;
// afterwards only OpenSession is called, from any thread. The text services
// and the resolver are set before the first LoadDatabase: a URL database
// keeps the adapters it was created with, so replacing them later would
// leave it pointing at deleted ones.
//
// Exceptions: every failure throws: oru::CheckFailedException or
// oru::CheckResultFailedException with the source "tcx_engine" and the line
// of the check, std::bad_alloc, std::length_error. A failed call leaves the
// object as it was.

#ifndef RZK_SERVICE_TCX_ENGINE_H_
#define RZK_SERVICE_TCX_ENGINE_H_

#include <memory>

#include "engine/tcx.h"
#include "runtime/host/case_map.h"
#include "runtime/host/charset_converter_factory.h"
#include "runtime/host/charset_detector.h"
#include "runtime/host/host_resolver.h"
#include "runtime/host/readable_stream.h"
#include "runtime/host/tracer.h"
#include "runtime/object/non_copyable.h"
#include "runtime/vector/owned_ref.h"
#include "runtime/vector/vector.h"

namespace tn::engines {

class TcxDnsResolverProxy;
class TcxIcuCaseMapAdapter;
class TcxIcuCharsetDetectorAdapter;
class TcxIcuCharsetConverterFactoryAdapter;

// The unpacked items of one database, each stream with one reference.
using ReadableStreamList = oru::object_vector_t<oru::IReadableStream>;

class TcxEngine : public oru::NonCopyable {
  struct PrivateTag {};

 public:
  // A new engine tracing through `tracer` (may be null); no adapters, no
  // databases. Check line 20.
  static std::shared_ptr<TcxEngine> Create(oru::ITracer* tracer);

  TcxEngine(PrivateTag, std::shared_ptr<tcx_engine> engine) noexcept;
  ~TcxEngine();

  // tcx_engine_set_option; check line 61.
  void SetOption(int optionId, int value);
  // New adapters over the three services (each adding a reference to the
  // tracer and its service), handed to the engine before the previous ones
  // are deleted. Check line 106.
  void SetIcuFacade(oru::ITracer* tracer, rzk::icu::ICaseMap* caseMap,
                    rzk::icu::ICharsetDetector* charsetDetector,
                    rzk::icu::ICharsetConverterFactory* converterFactory);
  // A new DNS proxy over `resolver`, handed to the engine before the
  // previous one is deleted. Check line 92.
  void SetDnsResolver(oru::ITracer* tracer, rzk::IHostResolver* resolver);
  // tcx_engine_start; check line 112.
  void Start();
  // One new database of `kind` (TCX_DB_LEGACY or TCX_DB_SCRIPTS) fed with
  // every item in order, each whole as one piece, the last flagged. An item
  // must be 1 byte to 4 GiB - 1 long. Checks lines 31-73 (see the .cc).
  void LoadDatabase(int kind, const ReadableStreamList& items);
  // A new session over every database in load order, closed by its last
  // owner. Accepts the results 0, 1 and 9; check line 130.
  std::shared_ptr<tcx_session> OpenSession();

  // For tests and diagnostics.
  tcx_engine* handle() const noexcept { return engine_.get(); }
  std::size_t DatabaseCount() const noexcept {
    return static_cast<std::size_t>(databases_.size());
  }

 private:
  std::unique_ptr<TcxDnsResolverProxy> dnsResolverProxy_;
  std::unique_ptr<TcxIcuCaseMapAdapter> caseMapAdapter_;
  std::unique_ptr<TcxIcuCharsetDetectorAdapter> charsetDetectorAdapter_;
  std::unique_ptr<TcxIcuCharsetConverterFactoryAdapter> converterFactoryAdapter_;
  std::shared_ptr<tcx_engine> engine_;
  oru::vector_t<std::shared_ptr<tcx_db>> databases_;
};

}  // namespace tn::engines

#endif  // RZK_SERVICE_TCX_ENGINE_H_
