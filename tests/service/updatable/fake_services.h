// In-test stand-ins for what the updatable service drives: a categorizer
// service factory whose services answer every URL with one tag, the storages
// that pick the tag, and a follower that records the update calls.
//
// The services and categorizers are module objects (they count in the
// module's live-object count); the storages are host objects that the test
// owns. Thread safety: the services and categorizers may be used from any
// thread; a Gate lets a test hold categorizations inside the call.

#ifndef RZK_TESTS_SERVICE_UPDATABLE_FAKE_SERVICES_H_
#define RZK_TESTS_SERVICE_UPDATABLE_FAKE_SERVICES_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/exception/result_code_exception.h"
#include "runtime/host/data_storage.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "service/content_session_factory.h"
#include "service/detail/categorizer_factory.h"
#include "service/detail/update_follower.h"
#include "service/detail/url_categorizer_internal.h"
#include "service/logic_redirector.h"
#include "service/url_categorizer_factory.h"
#include "service/web_content_categorizer.h"
#include "tests/support/host/host_object.h"

namespace rzk::test::updatable {

namespace svc = tn::web_content_categorizer_engine;

// Holds callers inside CategorizeUrl while closed.
class Gate {
 public:
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Counts the caller as waiting and blocks until the gate is open.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void WaitForWaiters(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, n] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

// What a storage makes its service do.
struct ServiceBehaviour {
  std::uint32_t tag = 0;
  bool foreignCategorizers = false;  // categorizers without the module marker
  bool newerInstance = false;        // the service answers the redirector id
  oru::result_t urlFactoryResult = oru::kResultOk;
  oru::result_t createUrlResult = oru::kResultOk;
  oru::result_t contentFactoryResult = oru::kResultOk;
  oru::result_t contentSessionResult = oru::kResultOk;
  Gate* gate = nullptr;
};

// Counters shared by the fakes of one test.
struct FakeStats {
  std::atomic<int> liveServices{0};
  std::atomic<int> servicesMade{0};
  std::atomic<int> categorizersMade{0};
  std::atomic<int> liveCategorizers{0};
  // The last content-session request, as the active service saw it.
  std::atomic<const void*> lastInfo{nullptr};
  std::atomic<const void*> lastOptions{nullptr};
  std::atomic<const void*> lastSessionOut{nullptr};
};

inline oru::result_t FillVerdict(std::uint32_t tag, svc::Verdict* verdict) noexcept {
  try {
    svc::Verdict answer;
    answer.conclusiveCategories.push_back({tag, 1});
    *verdict = std::move(answer);
    return oru::kResultOk;
  } catch (...) {
    return oru::kErrorOutOfMemory;
  }
}

// A categorizer of this module: answers the internal marker.
class TaggedUrlCategorizer
    : public oru::object::Ifaces<svc::IUrlCategorizer, svc::detail::IUrlCategorizerInternal> {
 public:
  TaggedUrlCategorizer(const ServiceBehaviour& behaviour, FakeStats* stats)
      : behaviour_(behaviour), stats_(stats) {
    stats_->liveCategorizers.fetch_add(1);
  }
  ~TaggedUrlCategorizer() { stats_->liveCategorizers.fetch_sub(1); }
  oru::result_t CategorizeUrl(const svc::UrlText* url, svc::Verdict* verdict) noexcept override {
    if (url == nullptr || verdict == nullptr) return oru::kErrorInvalidArgument;
    if (behaviour_.gate != nullptr) behaviour_.gate->Pass();
    return FillVerdict(behaviour_.tag, verdict);
  }

 private:
  ServiceBehaviour behaviour_;
  FakeStats* stats_;
};

// A categorizer of another module instance: no marker.
class ForeignUrlCategorizer : public oru::object::Ifaces<svc::IUrlCategorizer> {
 public:
  ForeignUrlCategorizer(const ServiceBehaviour& behaviour, FakeStats* stats)
      : behaviour_(behaviour), stats_(stats) {
    stats_->liveCategorizers.fetch_add(1);
  }
  ~ForeignUrlCategorizer() { stats_->liveCategorizers.fetch_sub(1); }
  oru::result_t CategorizeUrl(const svc::UrlText* url, svc::Verdict* verdict) noexcept override {
    if (url == nullptr || verdict == nullptr) return oru::kErrorInvalidArgument;
    return FillVerdict(behaviour_.tag, verdict);
  }

 private:
  ServiceBehaviour behaviour_;
  FakeStats* stats_;
};

// A categorizer service answering by its behaviour.
class FakeService : public oru::object::Ifaces<svc::IWebContentCategorizer>,
                    public svc::IContentSessionFactory,
                    public svc::IUrlCategorizerFactory {
 public:
  FakeService(const ServiceBehaviour& behaviour, FakeStats* stats)
      : behaviour_(behaviour), stats_(stats) {
    stats_->liveServices.fetch_add(1);
    stats_->servicesMade.fetch_add(1);
  }
  ~FakeService() { stats_->liveServices.fetch_sub(1); }

  oru::result_t GetContentSessionFactory(svc::IContentSessionFactory** factory) noexcept override {
    if (ORU_FAILED(behaviour_.contentFactoryResult)) return behaviour_.contentFactoryResult;
    static_cast<svc::IWebContentCategorizer*>(this)->AddRef();
    *factory = this;
    return oru::kResultOk;
  }
  oru::result_t GetUrlCategorizerFactory(svc::IUrlCategorizerFactory** factory) noexcept override {
    if (ORU_FAILED(behaviour_.urlFactoryResult)) return behaviour_.urlFactoryResult;
    static_cast<svc::IWebContentCategorizer*>(this)->AddRef();
    *factory = this;
    return oru::kResultOk;
  }
  oru::result_t CreateResponseContentSession(const svc::HttpResponseInfo* info,
                                             const svc::ContentSessionOptions* options,
                                             svc::IContentSession** session) noexcept override {
    stats_->lastInfo.store(info);
    stats_->lastOptions.store(options);
    stats_->lastSessionOut.store(session);
    return behaviour_.contentSessionResult;
  }
  oru::result_t CreateUrlCategorizer(svc::IUrlCategorizer** categorizer) noexcept override {
    if (ORU_FAILED(behaviour_.createUrlResult)) return behaviour_.createUrlResult;
    try {
      if (behaviour_.foreignCategorizers) {
        *categorizer = oru::detail::ObjectImpl<ForeignUrlCategorizer>::Create(behaviour_, stats_);
      } else {
        *categorizer = oru::detail::ObjectImpl<TaggedUrlCategorizer>::Create(behaviour_, stats_);
      }
    } catch (...) {
      return oru::kErrorOutOfMemory;
    }
    stats_->categorizersMade.fetch_add(1);
    return oru::kResultOk;
  }

 private:
  ServiceBehaviour behaviour_;
  FakeStats* stats_;
};

// The redirector face of a fake newer instance (id 0xc3cd5d72): it lists
// whatever is added and takes nothing over itself.
using FakeRedirector = tarnex::ILogicRedirector2<svc::IWebContentCategorizer, 0xc3cd5d72>;

// A service that looks like a newer instance of the module.
class NewerFakeService : public FakeService, public FakeRedirector {
 public:
  using InterfaceList = oru::object::TypeList<svc::IWebContentCategorizer, FakeRedirector>;
  using FakeService::FakeService;

  oru::result_t SetNextInstance(oru::IObject*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t AddPreviousInstance(FakeRedirector*) noexcept override { return oru::kResultOk; }
  oru::result_t RemovePreviousInstance(FakeRedirector*) noexcept override { return oru::kResultOk; }
};

// A host storage whose only content is the behaviour of the service built
// from it; every storage call fails.
class FakeStorage final : public HostObject<oru::IDataStorage> {
 public:
  explicit FakeStorage(std::uint32_t tag) { behaviour.tag = tag; }

  oru::result_t OpenItem(const oru::wstring_t*, std::uint32_t, oru::IObject**) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t ItemExists(const oru::wstring_t*, std::uint8_t*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t RemoveItem(const oru::wstring_t*) noexcept override {
    return oru::kErrorNotImplemented;
  }
  oru::result_t GetItems(const oru::wstring_t*, oru::vector_t<oru::wstring_t>*) noexcept override {
    return oru::kErrorNotImplemented;
  }

  ServiceBehaviour behaviour;
  // A failure code makes the build throw it (as an unreadable storage does).
  oru::result_t failResult = oru::kResultOk;
};

// Builds FakeServices from FakeStorages; records what it was asked.
class FakeFactory : public oru::object::Ifaces<svc::detail::IWebContentCategorizerFactory> {
 public:
  explicit FakeFactory(FakeStats* stats) : stats_(stats) {}

  svc::IWebContentCategorizer* CreateWebContentCategorizer(
      oru::IDataStorage* storage, const oru::wstring_t& folder, const oru::wstring_t& urlMask,
      const oru::wstring_t& scriptMask) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      folder_ = std::u16string(folder.data(), folder.size());
      urlMask_ = std::u16string(urlMask.data(), urlMask.size());
      scriptMask_ = std::u16string(scriptMask.data(), scriptMask.size());
    }
    const auto* fake = static_cast<const FakeStorage*>(storage);
    if (ORU_FAILED(fake->failResult)) {
      throw oru::CheckResultFailedException("fake_storage", 1, "Expression failed",
                                            fake->failResult);
    }
    if (fake->behaviour.newerInstance) {
      return oru::detail::ObjectImpl<NewerFakeService>::Create(fake->behaviour, stats_);
    }
    return oru::detail::ObjectImpl<FakeService>::Create(fake->behaviour, stats_);
  }

  std::u16string folder() const {
    std::lock_guard<std::mutex> l(mutex_);
    return folder_;
  }
  std::u16string urlMask() const {
    std::lock_guard<std::mutex> l(mutex_);
    return urlMask_;
  }
  std::u16string scriptMask() const {
    std::lock_guard<std::mutex> l(mutex_);
    return scriptMask_;
  }

 private:
  FakeStats* stats_;
  mutable std::mutex mutex_;
  std::u16string folder_, urlMask_, scriptMask_;
};

using ServiceFollower = svc::detail::IUpdatableBy<svc::IWebContentCategorizer>;

// A follower that writes "<name>.<call>" to a shared log and can refuse
// prepares.
class RecordingFollower : public ServiceFollower {
 public:
  using InterfaceList = oru::object::TypeList<oru::object::IdAs<0, ServiceFollower>>;

  RecordingFollower(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}

  void PrepareUpdate(svc::IWebContentCategorizer*) override {
    log_->push_back(name_ + ".prepare");
    if (ORU_FAILED(failPrepare)) {
      throw oru::CheckResultFailedException("fake_follower", 1, "Expression failed", failPrepare);
    }
  }
  void CommitUpdate() override { log_->push_back(name_ + ".commit"); }
  void RollbackUpdate() override { log_->push_back(name_ + ".rollback"); }

  oru::result_t failPrepare = oru::kResultOk;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

}  // namespace rzk::test::updatable

#endif  // RZK_TESTS_SERVICE_UPDATABLE_FAKE_SERVICES_H_
