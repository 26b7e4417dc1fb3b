// tarnex::LogicRedirector2<Owner, Service, Id>: the mix-in that carries a
// service instance through hot updates. It implements the instance's
// ILogicRedirector2 face and keeps the list of older instances that follow
// it; the owner provides HandleNextInstance (adopting a newer instance as
// its active service) and GetTracer().
//
//   class Service : public oru::object::Combine<
//                       oru::object::Ifaces<IService>,
//                       tarnex::LogicRedirector2<Service, IService, 0xc3cd5d72>>,
//                   public oru::TracerProvider { ... };
//
// SetNextInstance(next) on an older instance P: P adopts next (its owner's
// HandleNextInstance), lists itself with next, and hands its own older
// instances to next (StripInstanceChain), so that every older instance
// points straight at the newest one. An instance whose last reference is
// being released answers 1 and does nothing; it leaves the list itself.
//
// Ownership: the list holds raw pointers. An older instance follows this one
// only while its active service is this one (a reference): it joins the list
// after adopting this instance (and leaves again at once when a storage
// update moved its active service away meanwhile), and leaves it before it
// lets go of this instance (when its active service moves away, and at its
// last release, through the owner's OnFinalRelease, before its destruction
// begins). So a listed instance is whole, and a non-empty list keeps this
// one alive; a hand-over holds a reference on its instance while it strips
// the list.
// Thread safety: any thread. The mutex guards the list and is held only for
// list operations, never while another instance is called: a strip calls
// each older instance with no lock held, and an older instance that leaves
// the list meanwhile waits until the call to it has returned, so no call
// reaches an instance that is gone.
// Exceptions: none leaves; failures answer result codes and are traced at
// level 300 through the owner's tracer.

#ifndef RZK_SERVICE_LOGIC_REDIRECTOR_IMPL_H_
#define RZK_SERVICE_LOGIC_REDIRECTOR_IMPL_H_

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/boundary/manage_current_exception.h"
#include "runtime/host/object.h"
#include "runtime/object/ifaces.h"
#include "runtime/result/result_codes.h"
#include "runtime/trace/trace_stream.h"
#include "runtime/vector/vector.h"
#include "service/logic_redirector.h"
#include "service/service_check.h"

namespace tarnex {

inline constexpr char kLogicRedirectorSource[] = "logic_redirector_impl";

template <class Owner, class Service, oru::iid_t Id>
class LogicRedirector2 : public oru::object::Ifaces<ILogicRedirector2<Service, Id>> {
 public:
  using Redirector = ILogicRedirector2<Service, Id>;

  oru::result_t SetNextInstance(oru::IObject* instance) noexcept override;
  oru::result_t AddPreviousInstance(Redirector* instance) noexcept override;
  oru::result_t RemovePreviousInstance(Redirector* instance) noexcept override;

  // Adopts `instance` (a newer instance, not null) as the owner's active
  // service; provided by the owner.
  virtual oru::result_t HandleNextInstance(oru::IObject* instance) noexcept = 0;

  // The older instances listed now, in order (for diagnostics and tests).
  std::vector<Redirector*> PreviousInstances() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return std::vector<Redirector*>(m_previous_instances.begin(), m_previous_instances.end());
  }

 protected:
  LogicRedirector2() = default;
  ~LogicRedirector2() = default;

  // Calls SetNextInstance(next) on every listed older instance; those that
  // accept leave the list (they list themselves with `next`), those that
  // refuse stay and are traced.
  void StripInstanceChain(oru::IObject* next) noexcept;

  // When `object` is a newer instance, takes this instance off its list.
  // Answers whether `object` was one.
  bool DetachFromNextInstance(oru::IObject* object) noexcept;

  // For the owner's last release, before its destruction: refuses further
  // hand-overs (they answer 1), waits for one that is running, then leaves
  // the list of the instance it follows.
  void DetachForDestruction() noexcept;

 private:
  // SetNextInstance's work, counted as an incoming call; `*retained` is set
  // when it took a reference on this instance for the strip.
  oru::result_t HandOver(oru::IObject* instance, bool* retained) noexcept;

  // True when the owner's active service is the instance whose redirector
  // face is `next`.
  bool Follows(Redirector* next);

  oru::ITracer* Tracer() noexcept { return static_cast<Owner*>(this)->GetTracer(); }
  Redirector* Self() noexcept { return this; }

  std::recursive_mutex m_mutex;
  std::condition_variable_any m_callDone;
  oru::vector_t<Redirector*> m_previous_instances;  // m_mutex; no references
  Redirector* m_calling = nullptr;                  // m_mutex; called by a strip now
  std::thread::id m_callingThread;                  // m_mutex
  int m_incomingCalls = 0;                          // m_mutex; hand-overs running
  bool m_leaving = false;                           // m_mutex; final release begun
};

template <class Owner, class Service, oru::iid_t Id>
oru::result_t LogicRedirector2<Owner, Service, Id>::SetNextInstance(
    oru::IObject* instance) noexcept {
  if (instance == nullptr) {
    tn::service::TraceCheckFailed(Tracer(), kLogicRedirectorSource, 25, "instance");
    return oru::kErrorInvalidArgument;
  }
  bool retained = false;
  Redirector* self = Self();
  const oru::result_t result = HandOver(instance, &retained);
  // The strip may have moved away the last older instance that held this
  // one; then this release destroys it, and nothing may follow.
  if (retained) self->Release();
  return result;
}

template <class Owner, class Service, oru::iid_t Id>
oru::result_t LogicRedirector2<Owner, Service, Id>::HandOver(oru::IObject* instance,
                                                             bool* retained) noexcept {
  try {
    // Counted while it runs, so that a final release on another thread
    // waits for it; an instance whose final release has begun does nothing.
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (m_leaving) return oru::kResultFalse;
      ++m_incomingCalls;
    }
    struct Leave {
      LogicRedirector2* self;
      ~Leave() {
        // Notified under the mutex: the waiter may destroy this instance as
        // soon as it can take the mutex.
        std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
        --self->m_incomingCalls;
        self->m_callDone.notify_all();
      }
    } leave{this};
    void* face = nullptr;
    const oru::result_t queried = instance->QueryInterface(Id, &face);
    if (oru::Failed(queried)) {
      tn::service::TraceCheckResultFailed(Tracer(), kLogicRedirectorSource, 27,
                                          "oru::QueryInterface(instance, logic_instance.Ref())",
                                          queried);
      return queried;
    }
    Redirector* next = static_cast<Redirector*>(face);
    struct Release {
      Redirector* object;
      ~Release() { object->Release(); }
    } releaseNext{next};
    // An instance cannot follow itself (it would redirect to itself for ever).
    if (next == Self()) return oru::kErrorInvalidArgument;
    const oru::result_t handled = HandleNextInstance(instance);
    if (oru::Failed(handled)) {
      tn::service::TraceCheckResultFailed(Tracer(), kLogicRedirectorSource, 28,
                                          "HandleNextInstance(instance)", handled);
      return handled;
    }
    if (oru::Failed(next->AddPreviousInstance(Self()))) {
      tn::service::TraceLine(
          Tracer(), oru::kTraceLevelError,
          "ILogicRedirector2::AddPreviousInstance(this) failed. Can't strip service instance "
          "chain");
    } else if (!Follows(next)) {
      // A storage update moved the active service away between adopting
      // `next` and joining its list; its detach found nothing to remove, so
      // leave the list here: `next` must not keep a pointer to an instance
      // that no longer holds it.
      next->RemovePreviousInstance(Self());
    }
    {
      // Every listed older instance holds a reference on this one (its
      // active service) until it has left the list, so while the list is
      // not empty a reference can be taken safely. It keeps this instance
      // whole while the strip moves those holders away.
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (!m_previous_instances.empty()) {
        Self()->AddRef();
        *retained = true;
      }
    }
    StripInstanceChain(instance);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(Tracer(), nullptr);
  }
}

template <class Owner, class Service, oru::iid_t Id>
oru::result_t LogicRedirector2<Owner, Service, Id>::AddPreviousInstance(
    Redirector* instance) noexcept {
  if (instance == nullptr) {
    tn::service::TraceCheckFailed(Tracer(), kLogicRedirectorSource, 45, "logic_instance");
    return oru::kErrorInvalidArgument;
  }
  try {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (std::find(m_previous_instances.begin(), m_previous_instances.end(), instance) !=
        m_previous_instances.end()) {
      tn::service::TraceCheckFailed(Tracer(), kLogicRedirectorSource, 47,
                                    "std::find(m_previous_instances.begin(), "
                                    "m_previous_instances.end(), logic_instance) == "
                                    "m_previous_instances.end()");
      return oru::kErrorAlreadyDone;
    }
    m_previous_instances.push_back(instance);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(Tracer(), nullptr);
  }
}

template <class Owner, class Service, oru::iid_t Id>
oru::result_t LogicRedirector2<Owner, Service, Id>::RemovePreviousInstance(
    Redirector* instance) noexcept {
  if (instance == nullptr) {
    tn::service::TraceCheckFailed(Tracer(), kLogicRedirectorSource, 61, "logic_instance");
    return oru::kErrorInvalidArgument;
  }
  try {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // An instance that leaves while a strip calls it (from another thread)
    // waits for that call to return. When the call moved it to the newer
    // instance, it has left this list already: nothing failed (answer 1).
    bool waited = false;
    while (m_calling == instance && m_callingThread != std::this_thread::get_id()) {
      waited = true;
      m_callDone.wait(lock);
    }
    auto* it = std::find(m_previous_instances.begin(), m_previous_instances.end(), instance);
    if (it == m_previous_instances.end() && waited) return oru::kResultFalse;
    if (it == m_previous_instances.end()) {
      tn::service::TraceCheckFailed(Tracer(), kLogicRedirectorSource, 64,
                                    "it != m_previous_instances.end()");
      return oru::kErrorNotFound;
    }
    m_previous_instances.erase(it);
    return oru::kResultOk;
  } catch (...) {
    return oru::ManageCurrentException(Tracer(), nullptr);
  }
}

template <class Owner, class Service, oru::iid_t Id>
void LogicRedirector2<Owner, Service, Id>::StripInstanceChain(oru::IObject* next) noexcept {
  try {
    std::vector<Redirector*> refused;
    for (;;) {
      Redirector* previous = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (Redirector* entry : m_previous_instances) {
          if (std::find(refused.begin(), refused.end(), entry) == refused.end()) {
            previous = entry;
            break;
          }
        }
        if (previous == nullptr) return;
        m_calling = previous;
        m_callingThread = std::this_thread::get_id();
      }
      const oru::result_t result = previous->SetNextInstance(next);
      {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_calling = nullptr;
        m_callingThread = std::thread::id();
        auto* it = std::find(m_previous_instances.begin(), m_previous_instances.end(), previous);
        if (result != oru::kResultOk) {
          // Refused (a failure), or going away (1): it stays listed until
          // it leaves by itself.
          refused.push_back(previous);
        } else if (it != m_previous_instances.end()) {
          m_previous_instances.erase(it);
        }
        m_callDone.notify_all();
      }
      if (oru::Failed(result)) {
        tn::service::TraceLine(Tracer(), oru::kTraceLevelError,
                               "ILogicRedirector::SetNextInstance failed for predecessor. "
                               "Can't strip service instance chain");
      }
    }
  } catch (...) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      m_calling = nullptr;
      m_callDone.notify_all();
    }
    oru::ManageCurrentException(Tracer(), nullptr);
  }
}

template <class Owner, class Service, oru::iid_t Id>
bool LogicRedirector2<Owner, Service, Id>::Follows(Redirector* next) {
  const auto active = static_cast<Owner*>(this)->GetActiveService();
  void* face = nullptr;
  if (active.get() == nullptr || oru::Failed(active->QueryInterface(Id, &face))) return false;
  auto* redirector = static_cast<Redirector*>(face);
  redirector->Release();
  return redirector == next;
}

template <class Owner, class Service, oru::iid_t Id>
bool LogicRedirector2<Owner, Service, Id>::DetachFromNextInstance(oru::IObject* object) noexcept {
  if (object == nullptr) return false;
  try {
    void* face = nullptr;
    if (oru::Failed(object->QueryInterface(Id, &face))) return false;
    Redirector* next = static_cast<Redirector*>(face);
    if (oru::Failed(next->RemovePreviousInstance(Self()))) {
      tn::service::TraceLine(Tracer(), oru::kTraceLevelError,
                             "ILogicRedirector2::RemovePreviousInstance(this) failed");
    }
    next->Release();
    return true;
  } catch (...) {
    oru::ManageCurrentException(Tracer(), nullptr);
    return true;
  }
}

template <class Owner, class Service, oru::iid_t Id>
void LogicRedirector2<Owner, Service, Id>::DetachForDestruction() noexcept {
  try {
    {
      // From here on a hand-over that reaches this instance answers 1 and
      // does nothing; one that is running is waited for.
      std::unique_lock<std::recursive_mutex> lock(m_mutex);
      m_leaving = true;
      m_callDone.wait(lock, [this] { return m_incomingCalls == 0; });
    }
    // The active service can change no more.
    const auto active = static_cast<Owner*>(this)->GetActiveService();
    DetachFromNextInstance(active.get());
  } catch (...) {
    oru::ManageCurrentException(Tracer(), nullptr);
  }
}

}  // namespace tarnex

#endif  // RZK_SERVICE_LOGIC_REDIRECTOR_IMPL_H_
