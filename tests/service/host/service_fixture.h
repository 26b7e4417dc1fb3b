// A host around one loaded instance of the module: a recording tracer, the
// host's services, storages made of test images (or the sample storage),
// and helpers that create the service and categorize through a client.

#ifndef RZK_TESTS_SERVICE_HOST_SERVICE_FIXTURE_H_
#define RZK_TESTS_SERVICE_HOST_SERVICE_FIXTURE_H_

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/service/host/temp_folder.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/url_client.h"
#include "tests/support/host/verdict_text.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif
#ifndef RZK_SAMPLE_STORAGE
#error "RZK_SAMPLE_STORAGE names the sample storage folder"
#endif

namespace rzk::host::testing {

inline std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One URL entry of a test image.
struct ImageEntry {
  enum Kind { kHost, kMask, kWhite } kind;
  std::string pattern;
  std::vector<rzk::test::CategoryPair> categories;
};

inline std::string BuildImage(const std::vector<ImageEntry>& entries) {
  rzk::test::ImageWriter writer;
  for (const ImageEntry& entry : entries) {
    switch (entry.kind) {
      case ImageEntry::kHost:
        writer.AddBlackHash(entry.pattern, writer.AddSet(entry.categories));
        break;
      case ImageEntry::kMask:
        rzk::test::AddBlackMask(writer, entry.pattern, writer.AddSet(entry.categories));
        break;
      case ImageEntry::kWhite:
        writer.AddWhiteHash(entry.pattern);
        break;
    }
  }
  return writer.Build();
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    std::string error;
    module_ = host_.LoadModule(RZK_MODULE_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
  }

  void TearDown() override {
    if (module_ != nullptr && module_->loaded()) {
      EXPECT_EQ(module_->CanUnloadModule(), 0u) << "module objects still alive";
    }
    EXPECT_EQ(host_.Unbalanced(), std::vector<std::string>{});
  }

  // A storage folder named `name` holding `pc0001.dat` = `image` and the
  // sample scripts.
  FolderDataStorage& ImageStorage(const std::string& name, const std::string& image) {
    folder_.Write(name + "/pc0001.dat", image);
    folder_.Write(name + "/cat0001.dat",
                  ReadText(std::string(RZK_SAMPLE_STORAGE) + "/cat0001.dat"));
    return host_.AddStorage(folder_.path() + "/" + name);
  }

  oru::result_t Create(oru::IDataStorage* storage, Ref<oru::IObject>* service) {
    return host_.CreateService(*module_, storage, nullptr, service->Out());
  }

  // The verdict line of `url`, or the failure line.
  static std::string Line(UrlClient& client, const std::string& url) {
    tn::web_content_categorizer_engine::Verdict verdict;
    const oru::result_t result = client.Categorize(url, &verdict);
    return oru::Failed(result) ? FailureLine(url, result) : VerdictLine(url, verdict);
  }

  rzk::test::RecordingTracer tracer_;
  Host host_{&tracer_};
  TempFolder folder_;
  ModuleInstance* module_ = nullptr;
};

}  // namespace rzk::host::testing

#endif  // RZK_TESTS_SERVICE_HOST_SERVICE_FIXTURE_H_
