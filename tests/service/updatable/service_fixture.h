// The fixture of the updatable-service tests: a host locator with a
// recording tracer, a fake service factory, and two storages whose services
// answer every URL with tag 1 and tag 2. At the end every module object is
// gone and every host reference is back where it started.

#ifndef RZK_TESTS_SERVICE_UPDATABLE_SERVICE_FIXTURE_H_
#define RZK_TESTS_SERVICE_UPDATABLE_SERVICE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/host/storage_update_delegate.h"
#include "runtime/module/object_creation_context.h"
#include "runtime/object/module_object_count.h"
#include "service/updatable_web_content_categorizer.h"
#include "tests/service/updatable/fake_services.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"

namespace rzk::test::updatable {

using ServiceUpdater = svc::detail::IUpdaterOf<svc::IWebContentCategorizer>;

// The tag of a categorizer's answer; -1 for a failed call, -2 for an
// answer that is not exactly one category.
inline std::int64_t TagOf(svc::IUrlCategorizer* categorizer,
                          const char* url = "http://example.com/") {
  svc::Verdict verdict;
  const svc::UrlText text{url, std::char_traits<char>::length(url)};
  if (categorizer->CategorizeUrl(&text, &verdict) != oru::kResultOk) return -1;
  if (verdict.conclusiveCategories.size() != 1 || !verdict.possibleCategories.empty()) return -2;
  return verdict.conclusiveCategories[0].category;
}

class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() : storageA_(1), storageB_(2) {
    locator_.Provide(oru::ITracer::kIid, &tracer_);
    baseline_ = oru::g_moduleObjectCount.load();
    factory_ = oru::detail::ObjectImpl<FakeFactory>::Create(&stats_);
  }

  ~ServiceFixture() override {
    factory_->Release();
    EXPECT_EQ(oru::g_moduleObjectCount.load(), baseline_);
    EXPECT_EQ(stats_.liveServices.load(), 0);
    EXPECT_EQ(stats_.liveCategorizers.load(), 0);
    EXPECT_EQ(locator_.RefCount(), 1u);
    EXPECT_EQ(tracer_.RefCount(), 1u);
    EXPECT_EQ(storageA_.RefCount(), 1u);
    EXPECT_EQ(storageB_.RefCount(), 1u);
    EXPECT_EQ(tracer_.OutstandingBuffers(), 0u);
  }

  oru::ObjectCreationContext Context(oru::IDataStorage* storage, oru::IObject* previous = nullptr) {
    return {&locator_, nullptr, nullptr, nullptr, previous, storage};
  }

  // A new service over `storage` (one reference for the test).
  svc::IWebContentCategorizer* Create(oru::IDataStorage* storage,
                                      oru::IObject* previous = nullptr) {
    return static_cast<svc::IWebContentCategorizer*>(
        svc::CreateUpdatableWebContentCategorizer(Context(storage, previous), factory_));
  }

  static app_core::service_manager::IStorageUpdateDelegate* Delegate(
      svc::IWebContentCategorizer* service) {
    void* face = nullptr;
    EXPECT_EQ(
        service->QueryInterface(app_core::service_manager::IStorageUpdateDelegate::kIid, &face),
        oru::kResultOk);
    service->Release();  // the test keeps its own reference
    return static_cast<app_core::service_manager::IStorageUpdateDelegate*>(face);
  }

  static ServiceUpdater* Updater(svc::IWebContentCategorizer* service) {
    return static_cast<svc::UpdatableWebContentCategorizer*>(service);
  }

  // A new URL categorizer of `service` (one reference), or null.
  static svc::IUrlCategorizer* NewCategorizer(svc::IWebContentCategorizer* service,
                                              oru::result_t* result = nullptr) {
    svc::IUrlCategorizerFactory* factory = nullptr;
    EXPECT_EQ(service->GetUrlCategorizerFactory(&factory), oru::kResultOk);
    svc::IUrlCategorizer* categorizer = nullptr;
    const oru::result_t answer = factory->CreateUrlCategorizer(&categorizer);
    factory->Release();
    if (result != nullptr) *result = answer;
    return categorizer;
  }

  // The tag that a new categorizer of `service` answers (released again).
  static std::int64_t TagOfNew(svc::IWebContentCategorizer* service) {
    svc::IUrlCategorizer* categorizer = NewCategorizer(service);
    if (categorizer == nullptr) return -1;
    const std::int64_t tag = TagOf(categorizer);
    categorizer->Release();
    return tag;
  }

  // Trace texts at `level`.
  std::vector<std::string> TextsAt(std::uint32_t level) const { return tracer_.TextsAt(level); }

  RecordingTracer tracer_;
  ServiceLocatorStub locator_;
  FakeStats stats_;
  FakeStorage storageA_;
  FakeStorage storageB_;
  FakeFactory* factory_ = nullptr;
  std::int32_t baseline_ = 0;
};

}  // namespace rzk::test::updatable

#endif  // RZK_TESTS_SERVICE_UPDATABLE_SERVICE_FIXTURE_H_
