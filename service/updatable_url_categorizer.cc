/*
 * Keeps a URL categorizer usable while the service behind it is replaced. A call copies the
 * current inner categorizer under a read lock and runs on that copy without the lock. Updates
 * arrive through the follower: prepare builds a replacement beside the current one, commit swaps
 * it in, and roll-back discards it. The follower is an object of its own because the updater holds
 * a reference to it; the host's last release can then still destroy the outer object, which ends
 * the subscription.
 */
#include "service/updatable_url_categorizer.h"

#include <utility>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/object/interface_refs.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "service/detail/url_categorizer_internal.h"
#include "service/redirect_trace.h"
#include "service/service_check.h"

namespace tn::web_content_categorizer_engine {
namespace {

constexpr const char kSource[] = "updatable_url_categorizer";

// A new reference on `object` (which may be null).
template <class Interface>
oru::OwnedRef<Interface> Share(Interface* object) noexcept {
  if (object != nullptr) oru::detail::AddRefInterface(object);
  return oru::OwnedRef<Interface>(object);
}

// True when `categorizer` is a categorizer of this module: it answers the
// internal marker.
bool IsOwnCategorizer(IUrlCategorizer* categorizer) noexcept {
  void* marker = nullptr;
  if (ORU_FAILED(categorizer->QueryInterface(detail::IUrlCategorizerInternal::kIid, &marker))) {
    return false;
  }
  // The successful query added a reference; only the answer matters, so it is given back at once.
  static_cast<detail::IUrlCategorizerInternal*>(marker)->Release();
  return true;
}

}  // namespace

IUrlCategorizer* CreateUpdatableUrlCategorizer(oru::ITracer* tracer,
                                               IWebContentCategorizer* service,
                                               ServiceUpdater* updater) {
  return oru::detail::ObjectImpl<UpdatableUrlCategorizer>::Create(tracer, service, updater);
}

// ---- UpdatableUrlCategorizer ------------------------------------------------

UpdatableUrlCategorizer::UpdatableUrlCategorizer(oru::ITracer* tracer,
                                                 IWebContentCategorizer* service,
                                                 ServiceUpdater* updater)
    : m_impl(oru::detail::ObjectImpl<Impl>::Create(tracer)) {
  m_subscription.updater = Share(updater);
  m_subscription.follower = Share<ServiceFollower>(m_impl.get());
  // Subscribed before Init, so an update that commits in between reaches the follower; Init then
  // finds a categorizer set and keeps it instead of replacing it with one from the older service.
  updater->Subscribe(m_subscription.follower.get());
  try {
    m_impl->Init(service);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the follower must be taken off
    // the updater's list here.
    try {
      updater->Unsubscribe(m_subscription.follower.get());
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

UpdatableUrlCategorizer::~UpdatableUrlCategorizer() {
  try {
    // Runs while both references are still held; the members release the follower and the updater
    // only after this body.
    m_subscription.updater->Unsubscribe(m_subscription.follower.get());
  } catch (...) {
    // Nothing can be reported from a release.
  }
}

oru::result_t UpdatableUrlCategorizer::CategorizeUrl(const UrlText* url,
                                                     Verdict* verdict) noexcept {
  try {
    return m_impl->CategorizeUrl(url, verdict);
  } catch (...) {
    return oru::ManageCurrentException(m_impl->GetTracer(), nullptr);
  }
}

// ---- UpdatableUrlCategorizer::Impl ------------------------------------------

UpdatableUrlCategorizer::Impl::Impl(oru::ITracer* tracer) : oru::TracerProvider(tracer) {
  tn::service::CheckResult(m_currentLock.Init(), kSource, 60);
}

UpdatableUrlCategorizer::Impl::~Impl() = default;

void UpdatableUrlCategorizer::Impl::Init(IWebContentCategorizer* service) {
  oru::RwLockExclusive write(m_currentLock);
  if (m_currentCategorizer.get() == nullptr) {
    m_currentCategorizer = CreateCategorizer(service);
  }
}

oru::OwnedRef<IUrlCategorizer> UpdatableUrlCategorizer::Impl::CreateCategorizer(
    IWebContentCategorizer* service) {
  IUrlCategorizerFactory* rawFactory = nullptr;
  tn::service::CheckResult(service->GetUrlCategorizerFactory(&rawFactory), kSource, 112);
  // Takes over the reference the call returned, so the factory is released also when the next
  // check throws.
  const oru::OwnedRef<IUrlCategorizerFactory> factory(rawFactory);
  IUrlCategorizer* categorizer = nullptr;
  tn::service::CheckResult(factory->CreateUrlCategorizer(&categorizer), kSource, 114);
  return oru::OwnedRef<IUrlCategorizer>(categorizer);
}

oru::OwnedRef<IUrlCategorizer> UpdatableUrlCategorizer::Impl::GetCurrentCategorizer() {
  oru::RwLockShared read(m_currentLock);
  return m_currentCategorizer;
}

oru::result_t UpdatableUrlCategorizer::Impl::CategorizeUrl(const UrlText* url, Verdict* verdict) {
  // This reference outlives the read lock, so a commit can swap the member while the call goes on
  // with the categorizer it started with.
  const oru::OwnedRef<IUrlCategorizer> current = GetCurrentCategorizer();
  if (!IsOwnCategorizer(current.get())) {
    TraceRedirect(GetTracer(), "CategorizeUrl", current.get());
  }
  return current->CategorizeUrl(url, verdict);
}

void UpdatableUrlCategorizer::Impl::PrepareUpdate(IWebContentCategorizer* service) {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // Built before anything is replaced: if it throws, an earlier pending categorizer stays as it
  // was.
  oru::OwnedRef<IUrlCategorizer> next = CreateCategorizer(service);
  std::swap(m_pendingCategorizer, next);
  // `next` now holds the former pending categorizer and releases it.
}

void UpdatableUrlCategorizer::Impl::CommitUpdate() {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // Nothing was prepared, so the current categorizer stays.
  if (m_pendingCategorizer.get() == nullptr) return;
  oru::OwnedRef<IUrlCategorizer> former;
  {
    oru::RwLockExclusive write(m_currentLock);
    former = std::move(m_currentCategorizer);
    m_currentCategorizer = std::move(m_pendingCategorizer);
  }
  // `former` goes after the write lock: its release may reach other
  // instances' locks.
}

void UpdatableUrlCategorizer::Impl::RollbackUpdate() {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // Leaves nothing pending and the current categorizer untouched; with nothing prepared it has no
  // effect.
  oru::OwnedRef<IUrlCategorizer> dropped = std::move(m_pendingCategorizer);
}

}  // namespace tn::web_content_categorizer_engine
