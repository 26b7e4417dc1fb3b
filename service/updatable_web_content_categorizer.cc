/*
 * Gives the host one lasting service object while the service that does the work is replaced
 * behind it. Requests copy the active service under a read lock and forward to it. A storage
 * update builds a new service, has the followers prepare for it, and keeps it pending until a
 * commit swaps it in or a roll-back drops it. A hot update takes the same prepare and commit steps
 * with a whole next instance as the new service. The update mutex is taken before the
 * active-service lock, and is recursive because these steps call one another while holding it.
 */
#include "service/updatable_web_content_categorizer.h"

#include <utility>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/object/interface_refs.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "service/create_service.h"
#include "service/redirect_trace.h"
#include "service/service_check.h"
#include "service/updatable_url_categorizer.h"
#include "service/web_content_categorizer_factory.h"

namespace tn::web_content_categorizer_engine {
namespace {

constexpr const char kSource[] = "updatable_web_content_categorizer";

template <class Interface>
oru::OwnedRef<Interface> Share(Interface* object) noexcept {
  if (object != nullptr) oru::detail::AddRefInterface(object);
  return oru::OwnedRef<Interface>(object);
}

// Runs `call` on every follower in `followers`; a failing follower is
// traced and the walk goes on. Used where the followers report nothing.
template <class Call>
void OnEveryFollower(oru::ITracer* tracer,
                     oru::object_vector_t<UpdatableWebContentCategorizer::Follower>& followers,
                     Call call) noexcept {
  for (auto& follower : followers) {
    try {
      call(follower.get());
    } catch (...) {
      oru::ManageCurrentException(tracer, nullptr);
    }
  }
}

}  // namespace

oru::IObject* CreateUpdatableWebContentCategorizer(const oru::ObjectCreationContext& context,
                                                   detail::IWebContentCategorizerFactory* factory) {
  // The previous instance is kept alive for the construction only; the
  // service then holds it through its redirector face.
  const oru::OwnedRef<oru::IObject> previous = Share(context.previousInstance);
  auto* service = oru::detail::ObjectImpl<UpdatableWebContentCategorizer>::Create(context, factory);
  return static_cast<IWebContentCategorizer*>(service);
}

oru::IObject* CreateUpdatableWebContentCategorizer(const oru::ObjectCreationContext& context) {
  // The service takes its own reference to the factory, so this one may go when the function
  // returns.
  const oru::OwnedRef<detail::IWebContentCategorizerFactory> factory(
      oru::detail::ObjectImpl<WebContentCategorizerFactory>::Create(context.serviceLocator));
  return CreateUpdatableWebContentCategorizer(context, factory.get());
}

// ---- construction -----------------------------------------------------------

UpdatableWebContentCategorizer::UpdatableWebContentCategorizer(
    const oru::ObjectCreationContext& context, detail::IWebContentCategorizerFactory* factory)
    : oru::ServiceLocatorProvider(context.serviceLocator),
      oru::TracerProvider(context.serviceLocator),
      m_folder(),
      m_urlDatabaseMask(u"pc????.dat"),
      m_scriptDatabaseMask(u"cat????.dat"),
      m_factory(Share(factory)) {
  // Throws on a null storage or a failed build, before the previous instance is queried: the
  // reference taken there sits in a raw pointer, and the destructor that releases it does not run
  // when construction fails.
  m_activeService = BuildService(context.dataStorage);
  tn::service::CheckResult(m_activeServiceLock.Init(), kSource, 67);
  if (context.previousInstance != nullptr) {
    void* redirector = nullptr;
    if (ORU_SUCCEEDED(context.previousInstance->QueryInterface(kLogicRedirectorIid, &redirector))) {
      // Keeps the reference the query added; Commit or the destructor, whichever takes the pointer
      // out first, releases it.
      m_previousInstance.store(static_cast<ServiceRedirector*>(redirector));
    } else {
      tn::service::TraceLine(GetTracer(), oru::kTraceLevelError,
                             "Previous instance does not provide required interface. "
                             "Fallback to cold module update");
    }
  }
}

void UpdatableWebContentCategorizer::OnFinalRelease() noexcept { DetachForDestruction(); }

UpdatableWebContentCategorizer::~UpdatableWebContentCategorizer() {
  if (ServiceRedirector* previous = m_previousInstance.exchange(nullptr)) previous->Release();
}

oru::OwnedRef<IWebContentCategorizer> UpdatableWebContentCategorizer::BuildService(
    oru::IDataStorage* storage) {
  tn::service::Check(storage != nullptr, kSource, 239);
  return oru::OwnedRef<IWebContentCategorizer>(m_factory->CreateWebContentCategorizer(
      storage, m_folder, m_urlDatabaseMask, m_scriptDatabaseMask));
}

bool UpdatableWebContentCategorizer::IsNewerInstance(oru::IObject* object) noexcept {
  void* redirector = nullptr;
  if (object == nullptr || ORU_FAILED(object->QueryInterface(kLogicRedirectorIid, &redirector))) {
    return false;
  }
  static_cast<oru::IObject*>(redirector)->Release();
  return true;
}

oru::OwnedRef<IWebContentCategorizer> UpdatableWebContentCategorizer::GetActiveService() {
  // Held for the copy only: a request that runs for long on its own reference does not keep a
  // commit waiting.
  oru::RwLockShared read(m_activeServiceLock);
  return m_activeService;
}

// ---- requests ---------------------------------------------------------------

oru::result_t UpdatableWebContentCategorizer::GetContentSessionFactory(
    IContentSessionFactory** factory) noexcept {
  if (factory == nullptr) return oru::kErrorInvalidArgument;
  // The reference is the caller's to release. The object hands itself out as the factory, so a
  // factory obtained before an update creates from the service that is active at each later call.
  static_cast<IWebContentCategorizer*>(this)->AddRef();
  *factory = this;
  return oru::kResultOk;
}

oru::result_t UpdatableWebContentCategorizer::GetUrlCategorizerFactory(
    IUrlCategorizerFactory** factory) noexcept {
  if (factory == nullptr) return oru::kErrorInvalidArgument;
  static_cast<IWebContentCategorizer*>(this)->AddRef();
  *factory = this;
  return oru::kResultOk;
}

oru::result_t UpdatableWebContentCategorizer::CreateResponseContentSession(
    const HttpResponseInfo* info, const ContentSessionOptions* options,
    IContentSession** session) noexcept {
  try {
    // The local reference keeps this service alive to the end of the request, even if a commit
    // replaces it meanwhile. Nothing here subscribes the new session to updates, unlike a new URL
    // categorizer.
    const oru::OwnedRef<IWebContentCategorizer> active = GetActiveService();
    if (IsNewerInstance(active.get())) {
      TraceRedirect(GetTracer(), "CreateResponseContentSession", active.get());
    }
    IContentSessionFactory* rawFactory = nullptr;
    const oru::result_t result = active->GetContentSessionFactory(&rawFactory);
    if (ORU_FAILED(result)) {
      tn::service::TraceCheckResultFailed(GetTracer(), kSource, 199,
                                          "activeService->GetContentSessionFactory(factory.Ref())",
                                          result);
      return result;
    }
    const oru::OwnedRef<IContentSessionFactory> factory(rawFactory);
    return factory->CreateResponseContentSession(info, options, session);
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

oru::result_t UpdatableWebContentCategorizer::CreateUrlCategorizer(
    IUrlCategorizer** categorizer) noexcept {
  if (categorizer == nullptr) return oru::kErrorInvalidArgument;
  try {
    // Held from taking the active service until the new categorizer is
    // subscribed and initialised, so that no commit falls in between.
    std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
    // The active-service lock nests inside the update mutex, the same order as in a commit. With
    // service A active and B pending, the new categorizer starts on A and Subscribe prepares it
    // for B, so the next commit moves it with the rest.
    const oru::OwnedRef<IWebContentCategorizer> active = GetActiveService();
    if (IsNewerInstance(active.get())) {
      TraceRedirect(GetTracer(), "CreateUrlCategorizer", active.get());
    }
    *categorizer = CreateUpdatableUrlCategorizer(GetTracer(), active.get(), this);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

// ---- storage updates --------------------------------------------------------

oru::result_t UpdatableWebContentCategorizer::PrepareUpdate(oru::IDataStorage* storage) noexcept {
  if (storage == nullptr) {
    tn::service::TraceCheckFailed(GetTracer(), kSource, 85, "storage");
    return oru::kErrorInvalidArgument;
  }
  try {
    // Built without any lock: only the hand-over takes the update mutex.
    const oru::OwnedRef<IWebContentCategorizer> service = BuildService(storage);
    return PrepareServiceUpdate(service.get());
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

oru::result_t UpdatableWebContentCategorizer::PrepareServiceUpdate(
    IWebContentCategorizer* service) {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // A copy with its own references: a follower call may unsubscribe others.
  oru::object_vector_t<Follower> followers(m_followers);
  try {
    // The followers prepare before the service becomes pending. A repeated prepare without a
    // commit replaces the earlier pending service, and URL followers swap out their pending
    // categorizer in the same way.
    for (auto& follower : followers) follower->PrepareUpdate(service);
  } catch (...) {
    // If the third of five followers throws, all five are rolled back: the first two drop what
    // they just built, the others whatever an earlier prepare left.
    const oru::result_t result = oru::ManageCurrentException(GetTracer(), nullptr);
    // No follower keeps a pending categorizer, so nothing stays pending:
    // committing the earlier pending service now would leave these
    // followers behind.
    OnEveryFollower(GetTracer(), followers, [](Follower* f) { f->RollbackUpdate(); });
    const oru::OwnedRef<IWebContentCategorizer> dropped = std::move(m_updatedService);
    return result;
  }
  m_updatedService = Share(service);
  return oru::kResultOk;
}

oru::result_t UpdatableWebContentCategorizer::CommitUpdate() noexcept {
  try {
    // The mutex taken inside is free again when this returns, so detaching and the release of the
    // former service come after it. With nothing pending, `former` is empty and the answer is
    // still kResultOk.
    const oru::OwnedRef<IWebContentCategorizer> former = CommitServiceUpdate();
    DetachFromNextInstance(former.get());
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

oru::OwnedRef<IWebContentCategorizer> UpdatableWebContentCategorizer::CommitServiceUpdate() {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  if (m_updatedService.get() == nullptr) {
    tn::service::TraceCheckFailed(GetTracer(), kSource, 122, "m_updatedService");
    return {};
  }
  // Copied before anything changes: if the allocation throws, the old service stays active and the
  // update stays pending.
  oru::object_vector_t<Follower> followers(m_followers);
  {
    // Covers the followers and the swap together, so a request that asks for the active service
    // waits until both are done.
    oru::RwLockExclusive write(m_activeServiceLock);
    OnEveryFollower(GetTracer(), followers, [](Follower* f) { f->CommitUpdate(); });
    // With A active and B pending, B becomes active and A lands in m_updatedService; the move on
    // return then hands A out and leaves nothing pending.
    std::swap(m_activeService, m_updatedService);
  }
  // The former active service goes to the caller, after the write lock.
  return std::move(m_updatedService);
}

oru::result_t UpdatableWebContentCategorizer::RollbackUpdate() noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
    oru::object_vector_t<Follower> followers(m_followers);
    // Followers drop their pending parts before the pending service's reference is released here.
    // The active service is not touched, and with no update pending the answer is still kResultOk.
    OnEveryFollower(GetTracer(), followers, [](Follower* f) { f->RollbackUpdate(); });
    const oru::OwnedRef<IWebContentCategorizer> dropped = std::move(m_updatedService);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

// ---- followers --------------------------------------------------------------

void UpdatableWebContentCategorizer::Subscribe(Follower* follower) {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // A follower that arrives while an update is pending is prepared at once,
  // so that the commit moves it too.
  const bool pending = m_updatedService.get() != nullptr;
  // Done before the follower is listed: if it throws, the list has not changed.
  if (pending) follower->PrepareUpdate(m_updatedService.get());
  try {
    m_followers.push_back(Share(follower));
  } catch (...) {
    // The follower did not get on the list, so no later commit or roll-back would reach it; its
    // pending part has to go here.
    if (pending) follower->RollbackUpdate();
    throw;
  }
}

void UpdatableWebContentCategorizer::Unsubscribe(Follower* follower) {
  std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
  // Removes each matching entry, so a follower subscribed twice is gone after one call, and an
  // unknown one changes nothing. Erasing releases the list's reference, so a caller that still
  // uses the follower needs its own.
  for (auto it = m_followers.begin(); it != m_followers.end();) {
    if (it->get() == follower) {
      it = m_followers.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- hot update -------------------------------------------------------------

void UpdatableWebContentCategorizer::Commit() noexcept {
  // Taken once, also when two commits race.
  ServiceRedirector* previous = m_previousInstance.exchange(nullptr);
  if (previous == nullptr) return;
  const oru::result_t result =
      previous->SetNextInstance(static_cast<IWebContentCategorizer*>(this));
  // Commit has no result to return, so a refusal is only traced; the previous instance is then
  // released as after a success.
  if (ORU_FAILED(result)) {
    tn::service::TraceLine(GetTracer(), oru::kTraceLevelError,
                           "SetNextInstance failed. Fallback to cold module update");
  }
  previous->Release();
}

oru::result_t UpdatableWebContentCategorizer::HandleNextInstance(oru::IObject* next) noexcept {
  try {
    void* face = nullptr;
    oru::result_t result = next == nullptr
                               ? oru::kErrorInvalidArgument
                               : next->QueryInterface(IWebContentCategorizer::kIid, &face);
    oru::OwnedRef<IWebContentCategorizer> service(
        static_cast<IWebContentCategorizer*>(ORU_SUCCEEDED(result) ? face : nullptr));
    // Declared outside the locked block, so the former service is released after the mutex.
    oru::OwnedRef<IWebContentCategorizer> former;
    if (ORU_SUCCEEDED(result)) {
      // Held across prepare and commit: no storage update can slip in.
      std::lock_guard<std::recursive_mutex> lock(m_updateMutex);
      // Both calls lock the mutex again on this thread. If the prepare fails, the active service
      // stays, but a storage update that was pending has been dropped.
      result = PrepareServiceUpdate(service.get());
      if (ORU_SUCCEEDED(result)) former = CommitServiceUpdate();
    }
    if (ORU_FAILED(result)) {
      tn::service::TraceCheckResultFailed(GetTracer(), kSource, 158, "VerifyUpdateImpl(instance)",
                                          result);
      return result;
    }
    // No longer a follower of the instance it left.
    DetachFromNextInstance(former.get());
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

}  // namespace tn::web_content_categorizer_engine
