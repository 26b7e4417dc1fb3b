// tn::web_content_categorizer_engine::UpdatableWebContentCategorizer: the
// service object that the host receives from oruCreateObject. It owns the
// active service (a WebContentCategorizer, or after a hot update the newer
// instance of the module), forwards content sessions to it, hands out URL
// categorizers that follow its changes, and replaces the active service in
// the host's storage-update transactions.
//
// Faces: IWebContentCategorizer (ids 0 and 0xa7c52643),
// IStorageUpdateDelegate (0x08d05dd5), IServiceUpdateTransaction
// (0x1b372503) and the hot-update redirector ILogicRedirector2
// (0xc3cd5d72); the content-session and URL-categorizer factories are
// reached only through the getters, and the updater face goes only to the
// URL categorizers it creates.
//
// Hot update: a newer instance created with this one as its previous
// instance takes over at its Commit: this instance's active service becomes
// the newer instance, its URL categorizers move to categorizers of the newer
// instance, and from then on its requests are traced as redirected.
//
// Ownership: the service holds the host's locator and tracer, its service
// factory, the active service and, while an update is pending, the pending
// one. Every URL categorizer it hands out keeps it alive.
// Thread safety: any host thread may call any method at any time. Lock
// order: the update mutex (recursive), then the active-service lock for
// writing, then a follower's locks; an older instance's locks come before a
// newer instance's, and no redirector mutex is held while another instance
// is called. The read lock is held only to copy the
// active service and take a reference; a categorizer is created, subscribed
// and initialised under the update mutex, so it never stays on the
// databases that a concurrent commit replaces.
// Exceptions: no host-facing method lets one out; construction throws.

#ifndef RZK_SERVICE_UPDATABLE_WEB_CONTENT_CATEGORIZER_H_
#define RZK_SERVICE_UPDATABLE_WEB_CONTENT_CATEGORIZER_H_

#include <atomic>
#include <mutex>

#include "runtime/host/data_storage.h"
#include "runtime/host/service_locator.h"
#include "runtime/host/service_update_transaction.h"
#include "runtime/host/storage_update_delegate.h"
#include "runtime/host/tracer.h"
#include "runtime/module/object_creation_context.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"
#include "runtime/system/sync/rw_lock.h"
#include "runtime/vector/owned_ref.h"
#include "service/content_session_factory.h"
#include "service/detail/categorizer_factory.h"
#include "service/detail/update_follower.h"
#include "service/logic_redirector_impl.h"
#include "service/url_categorizer_factory.h"
#include "service/web_content_categorizer.h"

namespace tn::web_content_categorizer_engine {

// The interface id of the hot-update redirector, which a newer instance of
// the module answers.
inline constexpr oru::iid_t kLogicRedirectorIid = 0xc3cd5d72;

// Creates the service from `context` with `factory` building its services
// (one reference taken). Answers the service's IObject face with one
// reference; throws on failure, leaving nothing allocated.
oru::IObject* CreateUpdatableWebContentCategorizer(const oru::ObjectCreationContext& context,
                                                   detail::IWebContentCategorizerFactory* factory);

class UpdatableWebContentCategorizer;

using ServiceRedirector = tarnex::ILogicRedirector2<IWebContentCategorizer, kLogicRedirectorIid>;
using ServiceRedirectorMixin =
    tarnex::LogicRedirector2<UpdatableWebContentCategorizer, IWebContentCategorizer,
                             kLogicRedirectorIid>;

class UpdatableWebContentCategorizer
    : public oru::object::Combine<
          oru::object::Ifaces<IWebContentCategorizer,
                              app_core::service_manager::IStorageUpdateDelegate,
                              oru::IServiceUpdateTransaction>,
          ServiceRedirectorMixin>,
      public IContentSessionFactory,
      public IUrlCategorizerFactory,
      public detail::IUpdaterOf<IWebContentCategorizer>,
      public oru::ServiceLocatorProvider,
      public oru::TracerProvider {
 public:
  using Follower = detail::IUpdatableBy<IWebContentCategorizer>;

  // Builds the first active service from the context's storage. The
  // locator is required; a null storage throws oru::CheckFailedException
  // (updatable_web_content_categorizer 239).
  UpdatableWebContentCategorizer(const oru::ObjectCreationContext& context,
                                 detail::IWebContentCategorizerFactory* factory);
  ~UpdatableWebContentCategorizer();

  UpdatableWebContentCategorizer(const UpdatableWebContentCategorizer&) = delete;
  UpdatableWebContentCategorizer& operator=(const UpdatableWebContentCategorizer&) = delete;

  // IWebContentCategorizer: the service's own factory faces.
  oru::result_t GetContentSessionFactory(IContentSessionFactory** factory) noexcept override;
  oru::result_t GetUrlCategorizerFactory(IUrlCategorizerFactory** factory) noexcept override;

  // IContentSessionFactory: forwarded to the active service.
  oru::result_t CreateResponseContentSession(const HttpResponseInfo* info,
                                             const ContentSessionOptions* options,
                                             IContentSession** session) noexcept override;

  // IUrlCategorizerFactory: a new UpdatableUrlCategorizer that follows this
  // service.
  oru::result_t CreateUrlCategorizer(IUrlCategorizer** categorizer) noexcept override;

  // IStorageUpdateDelegate.
  oru::result_t PrepareUpdate(oru::IDataStorage* storage) noexcept override;
  oru::result_t CommitUpdate() noexcept override;
  oru::result_t RollbackUpdate() noexcept override;

  // IServiceUpdateTransaction: takes over from the previous instance (once;
  // a failure is traced and leaves this instance working on its own).
  void Commit() noexcept override;

  // The mix-in's slot: adopts the newer instance `next` as the active
  // service, moving every follower with it, under the update mutex.
  oru::result_t HandleNextInstance(oru::IObject* next) noexcept override;

  // IUpdaterOf.
  void Subscribe(Follower* follower) override;
  void Unsubscribe(Follower* follower) override;

  // The active service, with a reference for the caller.
  oru::OwnedRef<IWebContentCategorizer> GetActiveService();
  // Prepares every follower with `service` and keeps it pending. When a
  // follower fails, every follower is rolled back, no update stays pending,
  // and the failure's code is answered.
  oru::result_t PrepareServiceUpdate(IWebContentCategorizer* service);
  // Commits the followers and makes the pending service active; answers the
  // former active service (null when nothing was pending), which the caller
  // detaches from once it has left the update mutex.
  oru::OwnedRef<IWebContentCategorizer> CommitServiceUpdate();

  // Run by the last Release before destruction: leaves the list of the
  // newer instance this one follows, waiting for a hand-over that is
  // calling it, so that nothing reaches it once its destruction begins.
  void OnFinalRelease() noexcept;

  // True when `object` is a newer instance of the module.
  static bool IsNewerInstance(oru::IObject* object) noexcept;

 private:
  // A new service from `storage`; throws.
  oru::OwnedRef<IWebContentCategorizer> BuildService(oru::IDataStorage* storage);

  oru::wstring_t m_folder;
  oru::wstring_t m_urlDatabaseMask;
  oru::wstring_t m_scriptDatabaseMask;
  oru::OwnedRef<detail::IWebContentCategorizerFactory> m_factory;
  std::atomic<ServiceRedirector*> m_previousInstance{nullptr};  // one reference
  oru::RwLock m_activeServiceLock;
  oru::OwnedRef<IWebContentCategorizer> m_activeService;  // m_activeServiceLock
  std::recursive_mutex m_updateMutex;
  oru::object_vector_t<Follower> m_followers;              // m_updateMutex
  oru::OwnedRef<IWebContentCategorizer> m_updatedService;  // m_updateMutex
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_UPDATABLE_WEB_CONTENT_CATEGORIZER_H_
