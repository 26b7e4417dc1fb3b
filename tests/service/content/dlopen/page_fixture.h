// A host over librzk_engine.so loaded with dlopen, with the categorizer
// service made over the content-test storage, and helpers to categorize
// pages through its content sessions. Teardown releases everything and
// checks that the module may be unloaded and every host reference is back.

#ifndef RZK_TESTS_SERVICE_CONTENT_DLOPEN_PAGE_FIXTURE_H_
#define RZK_TESTS_SERVICE_CONTENT_DLOPEN_PAGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "runtime/result/result_codes.h"
#include "service/verdict.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/page_client.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/verdict_summary.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif
#ifndef RZK_CONTENT_STORAGE
#error "RZK_CONTENT_STORAGE names the content-test storage folder"
#endif

namespace rzk::test::content {

namespace svc = tn::web_content_categorizer_engine;

class PageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tracer_.TraceUpTo(700);
    std::string error;
    module_ = host_.LoadModule(RZK_MODULE_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
    host::FolderDataStorage& storage = host_.AddStorage(RZK_CONTENT_STORAGE);
    ASSERT_EQ(host_.CreateService(*module_, &storage, nullptr, service_.Out()), oru::kResultOk)
        << Errors();
    ASSERT_EQ(client_.Open(service_.get()), oru::kResultOk);
  }

  void TearDown() override {
    client_.Close();
    service_.reset();
    if (module_ != nullptr) {
      EXPECT_EQ(module_->CanUnloadModule(), oru::kResultOk);
    }
    EXPECT_TRUE(host_.Unbalanced().empty()) << ::testing::PrintToString(host_.Unbalanced());
  }

  // The verdict's text, or "failed 0x..." with the module's errors.
  std::string Categorize(const host::Page& page, std::uint64_t chunkSize,
                         host::PageRun* run = nullptr) {
    svc::Verdict verdict;
    const oru::result_t result = client_.Categorize(page, chunkSize, &verdict, run);
    if (oru::Failed(result)) {
      char code[16];
      std::snprintf(code, sizeof(code), "%08x", result);
      return std::string("failed 0x") + code + "\n" + Errors();
    }
    return VerdictSummary(verdict);
  }

  std::string Errors() const {
    std::string text;
    for (const TraceLine& line : tracer_.Lines()) {
      if (line.level == 300) text += line.text + "\n";
    }
    return text;
  }

  RecordingTracer tracer_;
  host::Host host_{&tracer_};
  host::ModuleInstance* module_ = nullptr;
  host::Ref<oru::IObject> service_;
  host::PageClient client_;
};

}  // namespace rzk::test::content

#endif  // RZK_TESTS_SERVICE_CONTENT_DLOPEN_PAGE_FIXTURE_H_
