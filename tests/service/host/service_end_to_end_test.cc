// The service created from a storage folder and used through dlopen, the
// module's exports and its interfaces only: verdicts for the samples and
// for test images, storage updates, missing host services, and every
// reference back at its start once everything is released.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/host/storage_update_delegate.h"
#include "runtime/result/result_codes.h"
#include "service/web_content_categorizer.h"
#include "tests/service/host/service_fixture.h"

#ifndef RZK_SAMPLES_SOURCE
#error "RZK_SAMPLES_SOURCE names the samples folder"
#endif

namespace {

using app_core::service_manager::IStorageUpdateDelegate;
using rzk::host::Ref;
using rzk::host::UrlClient;
using rzk::host::testing::BuildImage;
using rzk::host::testing::ImageEntry;
using rzk::host::testing::ReadText;
using rzk::host::testing::ServiceFixture;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class ServiceEndToEndTest : public ServiceFixture {};

TEST_F(ServiceEndToEndTest, SampleVerdicts) {
  ASSERT_TRUE(host_.resolver().AddTable(ReadText(RZK_SAMPLES_SOURCE "/hosts.txt"), nullptr));
  rzk::host::FolderDataStorage& storage = host_.AddStorage(RZK_SAMPLE_STORAGE);
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&storage, &service), 0u);
  EXPECT_EQ(module_->CanUnloadModule(), 1u);
  UrlClient client;
  ASSERT_EQ(client.Open(service.get()), 0u);
  const std::vector<std::string> urls = Lines(ReadText(RZK_SAMPLES_SOURCE "/urls.txt"));
  const std::vector<std::string> expected =
      Lines(ReadText(RZK_SAMPLES_SOURCE "/expected_verdicts.txt"));
  ASSERT_EQ(urls.size(), expected.size());
  for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(Line(client, urls[i]), expected[i]);
  // The gzip item went through the unpacker.
  EXPECT_GE(host_.unpacker().GzipItems(), 1u);
  service.reset();
  EXPECT_EQ(module_->CanUnloadModule(), 1u) << "the categorizer keeps the service";
  client.Close();
  EXPECT_EQ(module_->CanUnloadModule(), 0u);
}

TEST_F(ServiceEndToEndTest, TestImageVerdicts) {
  const std::string image = BuildImage({
      {ImageEntry::kHost, "black.example", {{21, 100}}},
      {ImageEntry::kHost, "many.example", {{40, 99}, {23, 95}, {31, 100}}},
      {ImageEntry::kHost, "weak.example", {{24, 94}}},
      {ImageEntry::kHost, "edge.example", {{25, 95}, {26, 94}}},
      {ImageEntry::kHost, "both.example", {{27, 100}}},
      {ImageEntry::kWhite, "both.example", {}},
      {ImageEntry::kWhite, "white.example", {}},
      {ImageEntry::kMask, "*.masked.example", {{28, 100}}},
      {ImageEntry::kMask, "paths.example/bad", {{29, 98}}},
  });
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&ImageStorage("image", image), &service), 0u);
  UrlClient client;
  ASSERT_EQ(client.Open(service.get()), 0u);
  struct Case {
    const char* url;
    const char* line;  // after the URL and a tab
  };
  const Case cases[] = {
      {"http://black.example/", "not whitelisted\tconclusive: 21 (database)"},
      {"http://many.example/x",
       "not whitelisted\tconclusive: 23 (database) 31 (database) 40 (database)"},
      {"http://weak.example/", "not whitelisted\tconclusive: none"},
      {"http://edge.example/", "not whitelisted\tconclusive: 25 (database)"},
      {"http://both.example/", "whitelisted\tconclusive: none"},
      {"http://white.example/a?b", "whitelisted\tconclusive: none"},
      {"http://a.b.masked.example/", "not whitelisted\tconclusive: 28 (database)"},
      {"http://paths.example/bad/x", "not whitelisted\tconclusive: 29 (database)"},
      {"http://paths.example/good", "not whitelisted\tconclusive: none"},
      {"http://other.example/", "not whitelisted\tconclusive: none"},
      {"", "not whitelisted\tconclusive: none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(client, c.url), std::string(c.url) + "\t" + c.line);
  }
}

TEST_F(ServiceEndToEndTest, CategorizerRefusesBadRanges) {
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&ImageStorage("image", BuildImage({})), &service), 0u);
  UrlClient client;
  ASSERT_EQ(client.Open(service.get()), 0u);
  tn::web_content_categorizer_engine::Verdict verdict;
  EXPECT_EQ(client.categorizer()->CategorizeUrl(nullptr, &verdict), oru::kErrorInvalidArgument);
  const tn::web_content_categorizer_engine::UrlText nullText{nullptr, 3};
  EXPECT_EQ(client.categorizer()->CategorizeUrl(&nullText, &verdict), oru::kErrorInvalidArgument);
  const tn::web_content_categorizer_engine::UrlText url{"http://x/", 9};
  EXPECT_EQ(client.categorizer()->CategorizeUrl(&url, nullptr), oru::kErrorInvalidArgument);
  // A length that stops inside the text: only that part is the URL.
  const tn::web_content_categorizer_engine::UrlText cut{"http://a.example/ tail", 17};
  EXPECT_EQ(client.categorizer()->CategorizeUrl(&cut, &verdict), 0u);
}

TEST_F(ServiceEndToEndTest, TracesHidePasswords) {
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&ImageStorage("image", BuildImage({})), &service), 0u);
  UrlClient client;
  ASSERT_EQ(client.Open(service.get()), 0u);
  tracer_.Clear();
  Line(client, "http://user:secret@host.example/path");
  // The service's own lines (the engine's are its own matter).
  int traced = 0;
  for (const std::string& text : tracer_.Texts()) {
    if (text.rfind("UrlCategorizer: ", 0) != 0) continue;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    traced += text.find("[http://user:***@host.example/path]") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(traced, 2) << "the check and the verdict lines";
}

TEST_F(ServiceEndToEndTest, StorageUpdatePrepareRollbackCommit) {
  const std::string a = BuildImage({{ImageEntry::kHost, "switch.example", {{21, 100}}}});
  const std::string b = BuildImage({{ImageEntry::kHost, "switch.example", {{22, 100}}}});
  rzk::host::FolderDataStorage& first = ImageStorage("a", a);
  rzk::host::FolderDataStorage& second = ImageStorage("b", b);
  rzk::host::FolderDataStorage& broken = ImageStorage("broken", "not a DOZO image");
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&first, &service), 0u);
  Ref<IStorageUpdateDelegate> update;
  ASSERT_EQ(Ref<IStorageUpdateDelegate>::Query(service.get(), &update), 0u);
  UrlClient before;
  ASSERT_EQ(before.Open(service.get()), 0u);
  const std::string url = "http://switch.example/";
  const std::string onA = url + "\tnot whitelisted\tconclusive: 21 (database)";
  const std::string onB = url + "\tnot whitelisted\tconclusive: 22 (database)";
  EXPECT_EQ(Line(before, url), onA);

  EXPECT_EQ(update->PrepareUpdate(nullptr), oru::kErrorInvalidArgument);
  EXPECT_TRUE(oru::Failed(update->PrepareUpdate(&broken)));
  EXPECT_EQ(Line(before, url), onA);

  ASSERT_EQ(update->PrepareUpdate(&second), 0u);
  EXPECT_EQ(Line(before, url), onA) << "prepared, not committed";
  ASSERT_EQ(update->RollbackUpdate(), 0u);
  EXPECT_EQ(Line(before, url), onA);
  EXPECT_EQ(update->CommitUpdate(), 0u) << "nothing pending";
  EXPECT_EQ(Line(before, url), onA);

  ASSERT_EQ(update->PrepareUpdate(&second), 0u);
  ASSERT_EQ(update->CommitUpdate(), 0u);
  EXPECT_EQ(Line(before, url), onB);
  UrlClient after;
  ASSERT_EQ(after.Open(service.get()), 0u);
  EXPECT_EQ(Line(after, url), onB);
  EXPECT_EQ(update->RollbackUpdate(), 0u) << "nothing pending";
  EXPECT_EQ(Line(after, url), onB);

  // A categorizer made while an update is pending follows its commit.
  ASSERT_EQ(update->PrepareUpdate(&first), 0u);
  UrlClient during;
  ASSERT_EQ(during.Open(service.get()), 0u);
  EXPECT_EQ(Line(during, url), onB);
  ASSERT_EQ(update->CommitUpdate(), 0u);
  EXPECT_EQ(Line(during, url), onA);
  EXPECT_EQ(Line(before, url), onA);
  EXPECT_EQ(Line(after, url), onA);
}

TEST_F(ServiceEndToEndTest, MissingHostServiceAnswersTheLocatorsCode) {
  rzk::host::FolderDataStorage& storage = ImageStorage("image", BuildImage({}));
  struct Case {
    const char* name;
    oru::iid_t iid;
  };
  const Case cases[] = {
      {"tracer", 0x6ef3329b},          {"unpacker", 0xda859bd3},          {"case map", 0x4cd331b7},
      {"charset detector", 0x107eb90}, {"converter factory", 0x1b2b7d0f}, {"resolver", 0xaca8563e},
  };
  for (const oru::result_t missing : {oru::kErrorNotFound, oru::kErrorAccessDenied}) {
    host_.locator().SetMissingResult(missing);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      oru::IObject* held = nullptr;
      ASSERT_EQ(host_.locator().GetInterface(c.iid, 0, &held), 0u);
      host_.locator().Withdraw(c.iid);
      oru::IObject* sentinel = reinterpret_cast<oru::IObject*>(0x20);
      oru::IObject* service = sentinel;
      EXPECT_EQ(host_.CreateService(*module_, &storage, nullptr, &service), missing);
      EXPECT_EQ(service, sentinel);
      EXPECT_EQ(module_->CanUnloadModule(), 0u);
      host_.locator().Provide(c.iid, held);
      held->Release();
    }
  }
}

TEST_F(ServiceEndToEndTest, CreationFailures) {
  oru::IObject* sentinel = reinterpret_cast<oru::IObject*>(0x30);
  oru::IObject* service = sentinel;
  EXPECT_EQ(host_.CreateService(*module_, nullptr, nullptr, &service),
            oru::kErrorExceptionHasNoResult);
  rzk::host::FolderDataStorage& empty = host_.AddStorage(folder_.path());
  EXPECT_TRUE(oru::Failed(host_.CreateService(*module_, &empty, nullptr, &service)));
  rzk::host::FolderDataStorage& broken = ImageStorage("broken", "not a DOZO image");
  EXPECT_TRUE(oru::Failed(host_.CreateService(*module_, &broken, nullptr, &service)));
  host_.unpacker().FailAll(oru::kErrorMediaError);
  EXPECT_EQ(host_.CreateService(*module_, &ImageStorage("fine", BuildImage({})), nullptr, &service),
            oru::kErrorMediaError);
  host_.unpacker().FailAll(0);
  EXPECT_EQ(service, sentinel);
  EXPECT_EQ(module_->CanUnloadModule(), 0u);
}

TEST_F(ServiceEndToEndTest, ServiceFacesShareOneObject) {
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&ImageStorage("image", BuildImage({})), &service), 0u);
  Ref<tn::web_content_categorizer_engine::IWebContentCategorizer> face;
  ASSERT_EQ(
      Ref<tn::web_content_categorizer_engine::IWebContentCategorizer>::Query(service.get(), &face),
      0u);
  Ref<IStorageUpdateDelegate> update;
  ASSERT_EQ(Ref<IStorageUpdateDelegate>::Query(face.get(), &update), 0u);
  void* none = nullptr;
  EXPECT_EQ(service->QueryInterface(0x41e43d60, &none), oru::kErrorInterfaceNotSupported);
  EXPECT_EQ(none, nullptr);
  service.reset();
  face.reset();
  EXPECT_EQ(module_->CanUnloadModule(), 1u);
  update.reset();
  EXPECT_EQ(module_->CanUnloadModule(), 0u);
}

}  // namespace
