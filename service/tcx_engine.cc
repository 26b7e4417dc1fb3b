#include "service/tcx_engine.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "service/service_check.h"
#include "service/tcx_dns_resolver_proxy.h"
#include "service/tcx_icu_adapters.h"
#include "service/trace_adapter.h"

namespace tn::engines {
namespace {

constexpr const char* kSource = "tcx_engine";

void DestroyEngine(tcx_engine* engine) {
  if (engine != nullptr) tcx_engine_destroy(engine);
}
void DestroyDatabase(tcx_db* db) {
  if (db != nullptr) tcx_db_destroy(db);
}
void CloseSession(tcx_session* session) {
  if (session != nullptr) tcx_session_close(session);
}

}  // namespace

std::shared_ptr<TcxEngine> TcxEngine::Create(oru::ITracer* tracer) {
  tcx_engine* handle = nullptr;
  TCX_ERROR result;
  {
    const ml::SharedTracer traceAdapter = boost::make_shared<tarnex::TraceAdapter>(tracer);
    result = tcx_engine_create(traceAdapter, &handle);
  }
  if (result != TCX_OK) {
    DestroyEngine(handle);
    service::ThrowCheckFailed(kSource, 20);
  }
  // The shared pointer destroys the handle itself when it cannot be made.
  std::shared_ptr<tcx_engine> shared(handle, &DestroyEngine);
  return std::make_shared<TcxEngine>(PrivateTag{}, std::move(shared));
}

TcxEngine::TcxEngine(PrivateTag, std::shared_ptr<tcx_engine> engine) noexcept
    : engine_(std::move(engine)) {}

TcxEngine::~TcxEngine() = default;

void TcxEngine::SetOption(int optionId, int value) {
  service::Check(tcx_engine_set_option(engine_.get(), optionId, value) == TCX_OK, kSource, 61);
}

void TcxEngine::SetIcuFacade(oru::ITracer* tracer, rzk::icu::ICaseMap* caseMap,
                             rzk::icu::ICharsetDetector* charsetDetector,
                             rzk::icu::ICharsetConverterFactory* converterFactory) {
  auto newCaseMap = std::make_unique<TcxIcuCaseMapAdapter>(tracer, caseMap);
  auto newDetector = std::make_unique<TcxIcuCharsetDetectorAdapter>(tracer, charsetDetector);
  auto newFactory =
      std::make_unique<TcxIcuCharsetConverterFactoryAdapter>(tracer, converterFactory);
  const TCX_ERROR result = tcx_engine_set_icu_facade(engine_.get(), newCaseMap.get(),
                                                     newDetector.get(), newFactory.get());
  service::Check(result == TCX_OK, kSource, 106);
  // The engine holds the new adapters now; the old ones go.
  std::swap(caseMapAdapter_, newCaseMap);
  std::swap(charsetDetectorAdapter_, newDetector);
  std::swap(converterFactoryAdapter_, newFactory);
}

void TcxEngine::SetDnsResolver(oru::ITracer* tracer, rzk::IHostResolver* resolver) {
  auto newProxy = std::make_unique<TcxDnsResolverProxy>(tracer, resolver);
  const TCX_ERROR result = tcx_engine_set_dns_resolver(engine_.get(), newProxy->Record());
  service::Check(result == TCX_OK, kSource, 92);
  std::swap(dnsResolverProxy_, newProxy);
}

void TcxEngine::Start() {
  service::Check(tcx_engine_start(engine_.get()) == TCX_OK, kSource, 112);
}

void TcxEngine::LoadDatabase(int kind, const ReadableStreamList& items) {
  if (databases_.capacity() < databases_.size() + 1) databases_.reserve(databases_.size() + 1);
  service::Check(!items.empty(), kSource, 71);

  tcx_db* handle = nullptr;
  const TCX_ERROR created = tcx_db_create(engine_.get(), kind, &handle);
  if (created != TCX_OK) DestroyDatabase(handle);
  service::Check(created == TCX_OK, kSource, 73);
  // From here on a failure destroys the new database (so does a failed
  // shared-pointer allocation).
  std::shared_ptr<tcx_db> database(handle, &DestroyDatabase);

  std::vector<std::uint8_t> buffer;
  const std::uint64_t count = items.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    oru::IReadableStream* item = items[i].get();
    std::uint64_t size = 0;
    service::CheckResult(item->GetSize(&size), kSource, 31);
    // Read reports its count in 32 bits, so a piece stays below 4 GiB.
    service::Check(size != 0 && size <= std::numeric_limits<std::uint32_t>::max(), kSource, 32);
    service::CheckResult(item->Seek(0, oru::kSeekBegin, nullptr), kSource, 34);
    buffer.resize(static_cast<std::size_t>(size));
    std::uint32_t read = 0;
    service::CheckResult(item->Read(buffer.data(), size, &read), kSource, 39);
    service::Check(read == size, kSource, 40);
    const bool lastPiece = i + 1 == count;
    service::Check(tcx_db_load(database.get(), buffer.data(), buffer.size(), lastPiece) == TCX_OK,
                   kSource, 58);
  }
  databases_.push_back(std::move(database));
}

std::shared_ptr<tcx_session> TcxEngine::OpenSession() {
  std::vector<tcx_db*> handles;
  handles.reserve(static_cast<std::size_t>(databases_.size()));
  for (const std::shared_ptr<tcx_db>& database : databases_) handles.push_back(database.get());

  tcx_session* session = nullptr;
  const TCX_ERROR result =
      tcx_session_open(engine_.get(), handles.empty() ? nullptr : handles.data(),
                       static_cast<int>(handles.size()), &session);
  if (result != TCX_OK && result != TCX_FALSE && result != TCX_NO_DATA) {
    CloseSession(session);
    service::ThrowCheckFailed(kSource, 130);
  }
  return std::shared_ptr<tcx_session>(session, &CloseSession);
}

}  // namespace tn::engines
