// tn::web_content_categorizer_engine::UpdatableUrlCategorizer: the URL
// categorizer that the host holds. It follows the updatable service through
// storage updates (and hot updates) and forwards every URL to the inner
// categorizer of the service that is active at the time of the call.
//
//   IUrlCategorizer* categorizer =
//       CreateUpdatableUrlCategorizer(tracer, activeService, updater);
//   categorizer->CategorizeUrl(&url, &verdict);
//   categorizer->Release();   // unsubscribes from the updater
//
// Structure: the host's object holds its follower, UpdatableUrlCategorizer::
// Impl, and keeps it subscribed to the updater (one reference on each) until
// it is destroyed. The Impl holds the current inner categorizer, and between
// a prepare and its commit or roll-back a pending one.
//
// Ownership: the categorizer keeps the updater (the updatable service)
// alive. A call runs on its own reference to the inner categorizer, so a
// commit never pulls it from under a running call.
// Thread safety: every method may be called from any thread at once. The
// Impl's lock order is its update mutex, then its current-categorizer lock
// for writing; the updater calls the follower with its own locks held, so
// the updater's locks always come first. Calls hold a read lock only while
// copying the current categorizer.
// Exceptions: CategorizeUrl answers a result code and never throws; the
// creation throws.

#ifndef RZK_SERVICE_UPDATABLE_URL_CATEGORIZER_H_
#define RZK_SERVICE_UPDATABLE_URL_CATEGORIZER_H_

#include <mutex>

#include "runtime/host/tracer.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/system/sync/rw_lock.h"
#include "runtime/vector/owned_ref.h"
#include "service/detail/update_follower.h"
#include "service/url_categorizer.h"
#include "service/verdict.h"
#include "service/web_content_categorizer.h"

namespace tn::web_content_categorizer_engine {

using ServiceUpdater = detail::IUpdaterOf<IWebContentCategorizer>;
using ServiceFollower = detail::IUpdatableBy<IWebContentCategorizer>;

// Creates an UpdatableUrlCategorizer (one reference for the caller) that is
// subscribed to `updater` and whose first inner categorizer comes from
// `service`'s URL-categorizer factory. `tracer` may be null. Throws what the
// subscription or the inner creation throws (oru::CheckResultFailedException
// at updatable_url_categorizer 112 or 114 for a failed factory call); then
// nothing stays subscribed or allocated.
IUrlCategorizer* CreateUpdatableUrlCategorizer(oru::ITracer* tracer,
                                               IWebContentCategorizer* service,
                                               ServiceUpdater* updater);

class UpdatableUrlCategorizer : public oru::object::Ifaces<IUrlCategorizer> {
 public:
  class Impl;

  UpdatableUrlCategorizer(oru::ITracer* tracer, IWebContentCategorizer* service,
                          ServiceUpdater* updater);
  ~UpdatableUrlCategorizer();

  UpdatableUrlCategorizer(const UpdatableUrlCategorizer&) = delete;
  UpdatableUrlCategorizer& operator=(const UpdatableUrlCategorizer&) = delete;

  // The current inner categorizer's answer; a failure to reach it answers
  // the code of its exception.
  oru::result_t CategorizeUrl(const UrlText* url, Verdict* verdict) noexcept override;

 private:
  struct Subscription {
    oru::OwnedRef<ServiceUpdater> updater;
    oru::OwnedRef<ServiceFollower> follower;
  };

  oru::OwnedRef<Impl> m_impl;
  Subscription m_subscription;
};

// The follower: swaps its inner categorizer when the service changes.
class UpdatableUrlCategorizer::Impl : public ServiceFollower, public oru::TracerProvider {
 public:
  // Answers only id 0.
  using InterfaceList = oru::object::TypeList<oru::object::IdAs<0, ServiceFollower>>;

  // Throws oru::CheckResultFailedException (updatable_url_categorizer 60)
  // when the lock cannot be initialised.
  explicit Impl(oru::ITracer* tracer);
  ~Impl();

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // ServiceFollower; called by the updater under its update mutex.
  void PrepareUpdate(IWebContentCategorizer* service) override;
  void CommitUpdate() override;
  void RollbackUpdate() override;

  // Makes the first inner categorizer from `service` unless one is set.
  void Init(IWebContentCategorizer* service);
  // A new inner categorizer from `service`'s URL-categorizer factory.
  oru::OwnedRef<IUrlCategorizer> CreateCategorizer(IWebContentCategorizer* service);
  // The current inner categorizer, with a reference for the caller.
  oru::OwnedRef<IUrlCategorizer> GetCurrentCategorizer();
  // Forwards to the current inner categorizer, tracing at 800 when it
  // belongs to a newer instance of the module.
  oru::result_t CategorizeUrl(const UrlText* url, Verdict* verdict);

 private:
  oru::RwLock m_currentLock;
  oru::OwnedRef<IUrlCategorizer> m_currentCategorizer;  // m_currentLock
  std::recursive_mutex m_updateMutex;
  oru::OwnedRef<IUrlCategorizer> m_pendingCategorizer;  // m_updateMutex
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_UPDATABLE_URL_CATEGORIZER_H_
