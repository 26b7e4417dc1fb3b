// WebContentCategorizerFactory over a fake storage and the scripted engine.

#include "service/web_content_categorizer_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/exception/get_interface_exception.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/adapters/scripted_engine/service_fixture.h"

namespace tn::web_content_categorizer_engine {
namespace {

namespace scripted = rzk::test::scripted;
using Journal = scripted::Journal;
using rzk::test::ThrowsCheck;
using rzk::test::adapters::Wide;

// Builds the service from files in the fake storage and follows them from the two name masks
// through the reader and unpacker into the engine's databases. The tests look at the journal, the
// traced progress lines and the exceptions that come through. The factory and the service are
// counted by hand: a test must release both, or the fixture's object count no longer matches at
// teardown.
class WebContentCategorizerFactoryTest : public rzk::test::adapters::ServiceFixture {
 protected:
  using Factory = oru::detail::ObjectImpl<WebContentCategorizerFactory>;

  // The first mask selects the items of the URL database, the second those of the script database.
  // The caller owns the returned reference.
  IWebContentCategorizer* Build(Factory* factory, const std::string& folder) {
    return factory->CreateWebContentCategorizer(&storage_, Wide(folder), Wide("pc????.dat"),
                                                Wide("cat????.dat"));
  }
};

TEST_F(WebContentCategorizerFactoryTest, BuildsAServiceFromTheStorage) {
  storage_.Add("cat0001.dat", "script-1");
  storage_.Add("pc0002.dat", "urls-2");
  storage_.Add("pc0001.dat", "urls-1");
  storage_.Add("notes.txt", "ignored");
  Factory* factory = Factory::Create(&locator_);
  EXPECT_EQ(locator_.RefCount(), 2u);
  IWebContentCategorizer* service = Build(factory, "db");
  ASSERT_NE(service, nullptr);
  // Items keep the order in which the storage lists them, not the order of their names: pc0002.dat
  // was added first, so "urls-2" is loaded first and "urls-1" carries the last flag. notes.txt
  // matches neither mask.
  EXPECT_EQ(Entries("db_"),
            (Journal{"db_create 1 db2", "db_load db2 urls-2", "db_load db2 urls-1 last",
                     "db_create 2 db3", "db_load db3 script-1 last"}));

  std::vector<std::string> progress;
  for (const auto& line : tracer_.Lines()) {
    if (line.level == 700) progress.push_back(line.text);
  }
  // The fixed positions used below need enough lines, so the test stops here if there are fewer.
  ASSERT_GE(progress.size(), 6u);
  EXPECT_EQ(progress.front(), "reading and unpacking databases from storage...");
  EXPECT_EQ(progress[1], "ReadUnpackedFilesFromStorage GetItems: found 4 items");
  const auto creating = std::find(progress.begin(), progress.end(), "creating service...");
  ASSERT_NE(creating, progress.end());
  // Reading the entry before this one is valid because the "reading and unpacking" line is at the
  // front, so the iterator is not at the beginning.
  EXPECT_EQ(creating[-1],
            "ReadUnpackedFilesFromStorage succeeded, found 1 matched files with cat????.dat mask");
  EXPECT_EQ(progress.back(), "service successfully created");
  // The engine's own line comes between.
  EXPECT_EQ(creating[1], "scripted engine created");

  // Only the service keeps anything: the item streams are gone.
  EXPECT_EQ(rzk::test::adapters::LiveHandedOut().load(), liveBefore_);
  service->Release();
  factory->Release();
}

TEST_F(WebContentCategorizerFactoryTest, NoUrlItemsFailTheBuildAndReleaseTheScripts) {
  storage_.Add("cat0001.dat", "script-1");
  storage_.Add("pc01.dat", "too short");
  Factory* factory = Factory::Create(&locator_);
  EXPECT_TRUE(ThrowsCheck<oru::CheckFailedException>([&] { Build(factory, ""); }, "tcx_engine",
                                                     71));
  EXPECT_EQ(unpacker_.streams.size(), 1u);  // the script item was read, then released
  for (const auto& line : tracer_.Lines()) EXPECT_NE(line.text, "service successfully created");
  factory->Release();
}

TEST_F(WebContentCategorizerFactoryTest, ReaderFailuresPassThrough) {
  storage_.Add("pc0001.dat", "urls");
  storage_.Add("cat0001.dat", "script");
  // The key is folder, slash and name; the folder is empty here, so it starts with the slash. The
  // script item is read after the URL item but before the engine is created, so its failure leaves
  // no engine call.
  storage_.failOpen["/cat0001.dat"] = 0x80010102;
  Factory* factory = Factory::Create(&locator_);
  EXPECT_TRUE(ThrowsCheck<oru::CheckResultFailedException>([&] { Build(factory, ""); },
                                                           "data_storage_reader", 223,
                                                           0x80010102));
  EXPECT_TRUE(scripted::Log().empty());  // no engine was made
  factory->Release();
}

TEST_F(WebContentCategorizerFactoryTest, QueryInterfaceAndTracerLookup) {
  Factory* factory = Factory::Create(&locator_);
  void* face = nullptr;
  // Id 0 answers with the factory's primary interface. A successful query adds a reference, so
  // each one is paired with a Release.
  ASSERT_EQ(factory->QueryInterface(0, &face), 0u);
  EXPECT_EQ(face, static_cast<detail::IWebContentCategorizerFactory*>(factory));
  factory->Release();
  ASSERT_EQ(factory->QueryInterface(detail::IWebContentCategorizerFactory::kIid, &face), 0u);
  factory->Release();
  EXPECT_EQ(factory->QueryInterface(IWebContentCategorizer::kIid, &face),
            oru::kErrorInterfaceNotSupported);
  // Two balanced queries and one refused query leave the count at 1, so a refusal adds no
  // reference.
  EXPECT_EQ(factory->RefCount(), 1u);
  factory->Release();

  rzk::test::ServiceLocatorStub noTracer;
  // The tracer is looked up during construction, and the failed construction must also give the
  // locator back.
  EXPECT_THROW(Factory::Create(&noTracer), oru::GetInterfaceException);
  EXPECT_EQ(noTracer.RefCount(), 1u);
}

}  // namespace
}  // namespace tn::web_content_categorizer_engine
