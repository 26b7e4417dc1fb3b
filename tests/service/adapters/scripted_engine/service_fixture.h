// A host for the service-level tests over the scripted engine: a locator
// with the tracer, the text services, the resolver and the unpacker, and a
// storage; the fixture checks on teardown that every reference is back and
// no module object or engine handle is left.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SERVICE_FIXTURE_H_
#define RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SERVICE_FIXTURE_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "runtime/host/tracer.h"
#include "runtime/host/unpacker.h"
#include "runtime/object/module_object_count.h"
#include "service/tcx_engine.h"
#include "tests/service/adapters/fake_host_services.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/service_locator_stub.h"

namespace rzk::test::adapters {

// Compares counts taken before a test with the same counts after it, so a leaked object, reference
// or engine handle fails the test that leaked it. The constructor clears the script, takes the
// counts and registers six fakes with the locator; storage_ is not registered, so a test passes it
// on itself. The destructor body runs while the members still exist, which lets it ask the fakes
// for their counts. A test has to release what it created before its own body ends.
class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() {
    scripted::Reset();
    // Both counters are global and need not start at zero, so teardown compares with these values
    // instead of with 0.
    objectsBefore_ = oru::g_moduleObjectCount.load();
    liveBefore_ = LiveHandedOut().load();
    locator_.Provide(oru::ITracer::kIid, &tracer_);
    locator_.Provide(rzk::icu::ICaseMap::kIid, &caseMap_);
    locator_.Provide(rzk::icu::ICharsetDetector::kIid, &detector_);
    locator_.Provide(rzk::icu::ICharsetConverterFactory::kIid, &factory_);
    locator_.Provide(rzk::IHostResolver::kIid, &resolver_);
    locator_.Provide(oru::IUnpacker::kIid, &unpacker_);
  }
  ~ServiceFixture() override {
    EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
    EXPECT_EQ(LiveHandedOut().load(), liveBefore_);
    EXPECT_EQ(scripted::LiveEngines(), 0);
    EXPECT_EQ(scripted::LiveDatabases(), 0);
    EXPECT_EQ(scripted::LiveSessions(), 0);
    // The remaining 1 is the fake's own initial reference; a higher count means that somebody
    // still holds it.
    EXPECT_EQ(tracer_.RefCount(), 1u);
    EXPECT_EQ(caseMap_.RefCount(), 1u);
    EXPECT_EQ(detector_.RefCount(), 1u);
    EXPECT_EQ(factory_.RefCount(), 1u);
    EXPECT_EQ(resolver_.RefCount(), 1u);
    EXPECT_EQ(unpacker_.RefCount(), 1u);
    EXPECT_EQ(storage_.RefCount(), 1u);
    EXPECT_EQ(locator_.RefCount(), 1u);
  }

  static tn::engines::ReadableStreamList Items(std::initializer_list<std::string> contents) {
    tn::engines::ReadableStreamList items;
    for (const std::string& content : contents) {
      // The list element takes over the stream's first reference, so dropping the list frees the
      // stream unless someone else took a share.
      items.emplace_back(new FakeStream(content, {}, content));
    }
    return items;
  }

  static scripted::Journal Entries(const std::string& prefix) {
    scripted::Journal entries;
    for (const std::string& line : scripted::Log()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // "db_" keeps "db_create 1 db2" and drops "engine_create".
      if (line.rfind(prefix, 0) == 0) entries.push_back(line);
    }
    return entries;
  }

  RecordingTracer tracer_;
  FakeCaseMap caseMap_;
  FakeCharsetDetector detector_;
  FakeConverterFactory factory_;
  FakeResolver resolver_;
  FakeUnpacker unpacker_;
  FakeStorage storage_;
  ServiceLocatorStub locator_;
  std::int32_t objectsBefore_ = 0;
  int liveBefore_ = 0;
};

}  // namespace rzk::test::adapters

#endif  // RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SERVICE_FIXTURE_H_
