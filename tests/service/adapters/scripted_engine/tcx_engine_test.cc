// TcxEngine over the scripted engine interface.

#include "service/tcx_engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "service/tcx_dns_resolver_proxy.h"
#include "tests/service/adapters/fake_host_services.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/recording_tracer.h"

namespace tn::engines {
namespace {

using oru::CheckFailedException;
using oru::CheckResultFailedException;
using rzk::test::RecordingTracer;
using rzk::test::ThrowsCheck;
using rzk::test::adapters::FakeCaseMap;
using rzk::test::adapters::FakeCharsetDetector;
using rzk::test::adapters::FakeConverterFactory;
using rzk::test::adapters::FakeResolver;
using rzk::test::adapters::FakeStream;
using rzk::test::adapters::LiveHandedOut;
using rzk::test::adapters::StreamPlan;
namespace scripted = rzk::test::scripted;
using Journal = scripted::Journal;

// Drives TcxEngine directly and judges it by the journal, by the objects the script was last given
// and by reference counts. Engines are locals of the test bodies, so they are gone when the
// destructor checks for live handles. Handles of all kinds share one numbering that the engine
// opens with 1, so the first database loaded into a fresh engine is db2. ThrowsCheck is given the
// name and line that the failed check reports, so an expected number has to follow when that line
// changes.
class TcxEngineTest : public ::testing::Test {
 protected:
  TcxEngineTest() {
    scripted::Reset();
    liveBefore_ = LiveHandedOut().load();
  }
  ~TcxEngineTest() override {
    EXPECT_EQ(scripted::LiveEngines(), 0);
    EXPECT_EQ(scripted::LiveDatabases(), 0);
    EXPECT_EQ(scripted::LiveSessions(), 0);
    EXPECT_EQ(LiveHandedOut().load(), liveBefore_);
    EXPECT_EQ(tracer_.RefCount(), 1u);
  }

  // Items with these contents (each a stream with one reference).
  static ReadableStreamList Items(std::initializer_list<std::string> contents,
                                  StreamPlan plan = {}) {
    ReadableStreamList items;
    for (const std::string& content : contents) {
      // Every stream of the list gets the same plan; a list with a single faulty item is made by
      // appending that item afterwards.
      items.emplace_back(new FakeStream(content, plan, content));
    }
    return items;
  }

  // The log entries that begin with `prefix`.
  static Journal Entries(const std::string& prefix) {
    Journal entries;
    for (const std::string& line : scripted::Log()) {
      if (line.rfind(prefix, 0) == 0) entries.push_back(line);
    }
    return entries;
  }

  RecordingTracer tracer_;
  int liveBefore_ = 0;
};

TEST_F(TcxEngineTest, CreateHandsTheEngineATracerAdapter) {
  {
    auto engine = TcxEngine::Create(&tracer_);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->handle(), nullptr);
    EXPECT_EQ(engine->DatabaseCount(), 0u);
    EXPECT_EQ(tracer_.RefCount(), 2u);  // the engine's adapter holds one
  }
  // The engine has left its scope, so its destruction is already logged. The text checked below
  // went through the adapter to the tracer and not into the journal.
  EXPECT_EQ(scripted::Log(), (Journal{"engine_create", "engine_destroy"}));
  ASSERT_EQ(tracer_.Lines().size(), 1u);
  EXPECT_EQ(tracer_.Lines()[0].text, "scripted engine created");
  EXPECT_EQ(tracer_.Lines()[0].level, 700u);
}

TEST_F(TcxEngineTest, FailedCallsAreChecksAtTheirLines) {
  // A plan covers one call unless told otherwise, so it is used up by this Create and the next one
  // succeeds.
  scripted::Plan("tcx_engine_create", TCX_FAILED);
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { TcxEngine::Create(&tracer_); },
                                                "tcx_engine", 20));
  // The adapter made for the failed engine must give its tracer reference back, or this would be
  // 2.
  EXPECT_EQ(tracer_.RefCount(), 1u);

  auto engine = TcxEngine::Create(&tracer_);
  scripted::Plan("tcx_engine_set_option", TCX_INVALID_ARG);
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { engine->SetOption(99, 1); }, "tcx_engine",
                                                61));
  // TCX_FALSE counts as a failure here, while TcxSession::Start accepts it.
  scripted::Plan("tcx_engine_start", TCX_FALSE);
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { engine->Start(); }, "tcx_engine", 112));
  engine->SetOption(TCX_OPTION_ASSIGN_THRESHOLD, 95);
  engine->Start();
  // The refused option 99 is in the journal as well, because the script logs a call whatever it
  // answers. TCX_OPTION_ASSIGN_THRESHOLD shows up as option 1.
  EXPECT_EQ(Entries("engine_set_option"),
            (Journal{"engine_set_option 99 1", "engine_set_option 1 95"}));
}

// Follows the text adapters through a first installation, a replacement and a refused replacement.
// The fakes outlive the engine, so their counts can be read after it is gone.
TEST_F(TcxEngineTest, IcuFacadeAdaptersHoldTheirServices) {
  FakeCaseMap caseMap;
  FakeCharsetDetector detector;
  FakeConverterFactory factory;
  {
    auto engine = TcxEngine::Create(&tracer_);
    engine->SetIcuFacade(&tracer_, &caseMap, &detector, &factory);
    const scripted::Given& given = scripted::LastGiven();
    ASSERT_NE(given.caseMap, nullptr);
    ASSERT_NE(given.detector, nullptr);
    ASSERT_NE(given.factory, nullptr);
    EXPECT_EQ(caseMap.RefCount(), 2u);
    EXPECT_EQ(detector.RefCount(), 2u);
    EXPECT_EQ(factory.RefCount(), 2u);
    // One reference is the test's, one belongs to the adapter made by Create, and three more come
    // with the facade: 1 + 1 + 3 = 5.
    EXPECT_EQ(tracer_.RefCount(), 5u);

    // The adapters reach the host services.
    tarnex::tcx::IString* lowered = nullptr;
    ASSERT_EQ(given.caseMap->utf8ToLower("ABC", 3, &lowered), TCX_OK);
    EXPECT_EQ(std::string(lowered->data(), lowered->size()), "abc");
    // The lowered string is owned by the caller, who has to delete it.
    delete lowered;
    lowered = nullptr;

    // Replacing: the engine gets the new ones; the old ones are gone after.
    auto* oldCaseMap = given.caseMap;
    // The old pointer was copied out first, since `given` is only a reference to the script's own
    // record.
    engine->SetIcuFacade(&tracer_, &caseMap, &detector, &factory);
    // Comparing addresses works because the new adapter is built while the old one still exists;
    // freeing the old one first could let the allocator hand out the same address again.
    EXPECT_NE(scripted::LastGiven().caseMap, oldCaseMap);
    // The count is 2 and not 3, so the replaced adapter has dropped its reference by the time the
    // call returns.
    EXPECT_EQ(caseMap.RefCount(), 2u);

    // A refused facade leaves the engine's adapters in place.
    auto* current = scripted::LastGiven().caseMap;
    scripted::Plan("tcx_engine_set_icu_facade", TCX_INVALID_ARG);
    EXPECT_TRUE(ThrowsCheck<CheckFailedException>(
        [&] { engine->SetIcuFacade(&tracer_, &caseMap, &detector, &factory); }, "tcx_engine",
        106));
    EXPECT_EQ(scripted::LastGiven().caseMap, current);
    // The adapters built for the refused call are gone again, and only the installed one still
    // holds the service.
    EXPECT_EQ(caseMap.RefCount(), 2u);
    // A call through the kept pointer shows that the failure did not free the adapter the engine
    // still uses.
    ASSERT_EQ(current->utf8ToLower("Q", 1, &lowered), TCX_OK);
    delete lowered;
  }
  EXPECT_EQ(caseMap.RefCount(), 1u);
  EXPECT_EQ(detector.RefCount(), 1u);
  EXPECT_EQ(factory.RefCount(), 1u);
}

TEST_F(TcxEngineTest, DnsResolverRecordPointsAtTheProxy) {
  FakeResolver resolver;
  resolver.names = {"ab", "c"};
  {
    auto engine = TcxEngine::Create(&tracer_);
    engine->SetDnsResolver(&tracer_, &resolver);
    // This is a copy, so it still describes the first record when later calls are compared with
    // it.
    const tcx_dns_resolver dns = scripted::LastGiven().dns;
    EXPECT_EQ(dns.resolve, &TcxDnsResolverProxy::ResolveCallback);
    EXPECT_EQ(dns.free_names, &TcxDnsResolverProxy::FreeListCallback);
    ASSERT_NE(dns.resolve_context, nullptr);
    EXPECT_EQ(dns.free_context, nullptr);
    char* names = nullptr;
    std::uint64_t size = 0;
    ASSERT_EQ(dns.resolve(dns.resolve_context, "8.8.8.8", &names, &size), TCX_OK);
    // The names arrive in one buffer, each ended by a zero byte: "ab" and "c" take 3 + 2 = 5
    // bytes. The explicit length is needed because a string built from the bare literal would stop
    // at the first zero.
    EXPECT_EQ(std::string(names, size), std::string("ab\0c\0", 5));
    // The context passed here is null, so the freeing callback has to manage without the proxy
    // object.
    dns.free_names(dns.free_context, names);
    EXPECT_EQ(resolver.RefCount(), 2u);

    scripted::Plan("tcx_engine_set_dns_resolver", TCX_FAILED);
    EXPECT_TRUE(ThrowsCheck<CheckFailedException>(
        [&] { engine->SetDnsResolver(&tracer_, &resolver); }, "tcx_engine", 92));
    // After the refusal the engine still points at the first proxy, which therefore has to stay
    // alive; the proxy made for the failed call has released the resolver.
    EXPECT_EQ(scripted::LastGiven().dns.resolve_context, dns.resolve_context);
    EXPECT_EQ(resolver.RefCount(), 2u);

    engine->SetDnsResolver(&tracer_, &resolver);
    EXPECT_NE(scripted::LastGiven().dns.resolve_context, nullptr);
    EXPECT_EQ(resolver.RefCount(), 2u);
  }
  EXPECT_EQ(resolver.RefCount(), 1u);
}

TEST_F(TcxEngineTest, LoadDatabaseFlagsOnlyTheLastPiece) {
  auto engine = TcxEngine::Create(&tracer_);
  engine->LoadDatabase(TCX_DB_LEGACY, Items({"one"}));
  engine->LoadDatabase(TCX_DB_SCRIPTS, Items({"alpha", "beta", "gamma"}));
  EXPECT_EQ(engine->DatabaseCount(), 2u);
  // The number after db_create is the kind, 1 for TCX_DB_LEGACY and 2 for TCX_DB_SCRIPTS. A list
  // of one item is flagged as last at once, while of the three script items only "gamma" is.
  EXPECT_EQ(Entries("db_"), (Journal{"db_create 1 db2", "db_load db2 one last",
                                     "db_create 2 db3", "db_load db3 alpha", "db_load db3 beta",
                                     "db_load db3 gamma last"}));
}

TEST_F(TcxEngineTest, LoadDatabaseSeeksEachItemToItsStart) {
  auto engine = TcxEngine::Create(&tracer_);
  // The list stays in a local variable so that the streams can be inspected after the load.
  ReadableStreamList items = Items({"abc", "defg"});
  engine->LoadDatabase(TCX_DB_LEGACY, items);
  for (const auto& item : items) {
    auto* stream = static_cast<FakeStream*>(item.get());
    EXPECT_EQ(stream->sizeCalls, 1);
    EXPECT_EQ(stream->seekCalls, 1);
    EXPECT_EQ(stream->readCalls, 1);
    // The rewind matters for a stream that was read before: without it only the rest of its
    // content would be loaded. No pointer for the new position is passed.
    EXPECT_EQ(stream->lastSeek.offset, 0);
    EXPECT_EQ(stream->lastSeek.origin, 0u);
    EXPECT_TRUE(stream->lastSeek.nullPosition);
    EXPECT_EQ(stream->RefCount(), 1u);  // the engine keeps no reference
  }
}

// Runs one failing load per row and then a good one on the same engine. The rows cover what a
// stream can answer wrongly and the two engine calls that loading makes.
TEST_F(TcxEngineTest, LoadDatabaseFailuresDestroyTheNewDatabase) {
  struct Case {
    const char* name;
    StreamPlan plan;
    const char* planFunction;  // a failing engine call, or null
    // True when the stream's own result code must travel in the exception; false for a plain
    // check, which carries no code.
    bool resultCheck;
    std::int32_t line;
    // Compared only in rows with resultCheck; the others leave it 0.
    oru::result_t result;
  };
  StreamPlan size0;
  // The faulty item's content "bad!" has 4 bytes, so 4 - 4 reports a size of 0.
  size0.sizeDelta = -4;
  StreamPlan sizeFails;
  sizeFails.sizeAnswer = 0x80000059;
  StreamPlan seekFails;
  seekFails.seekAnswer = 0x80000046;
  StreamPlan readFails;
  readFails.readAnswer = 0x80000045;
  StreamPlan shortRead;
  // The read itself succeeds but delivers fewer bytes than the reported size, so the byte count
  // needs a check of its own.
  shortRead.shortBy = 1;
  StreamPlan huge;
  // This is 4294967296, the first size that does not fit in 32 bits, and it is refused by the same
  // check as size 0. The widening comes before the addition; in 32 bits the sum would wrap to 0.
  huge.reportedSize = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  const Case cases[] = {
      {"size 0", size0, nullptr, false, 32, 0},
      {"GetSize fails", sizeFails, nullptr, true, 31, 0x80000059},
      {"Seek fails", seekFails, nullptr, true, 34, 0x80000046},
      {"Read fails", readFails, nullptr, true, 39, 0x80000045},
      {"short read", shortRead, nullptr, false, 40, 0},
      {"4 GiB", huge, nullptr, false, 32, 0},
      {"tcx_db_load fails", {}, "tcx_db_load", false, 58, 0},
      {"tcx_db_create fails", {}, "tcx_db_create", false, 73, 0},
  };
  for (const Case& c : cases) {
    // Clears the journal and any plan of the row before, so each row begins with a new script and
    // a new engine.
    scripted::Reset();
    auto engine = TcxEngine::Create(&tracer_);
    if (c.planFunction != nullptr) scripted::Plan(c.planFunction, TCX_FAILED);
    const ReadableStreamList items = Items({"good", "item"}, {});
    ReadableStreamList bad = Items({"good"});
    // The faulty stream comes second, so the failure strikes after a good item. In the two engine
    // rows its plan is empty and the scripted call fails instead.
    bad.emplace_back(new FakeStream("bad!", c.plan, "bad"));
    const auto load = [&] { engine->LoadDatabase(TCX_DB_LEGACY, bad); };
    if (c.resultCheck) {
      EXPECT_TRUE(ThrowsCheck<CheckResultFailedException>(load, "tcx_engine", c.line, c.result))
          << c.name;
    } else {
      EXPECT_TRUE(ThrowsCheck<CheckFailedException>(load, "tcx_engine", c.line)) << c.name;
    }
    EXPECT_EQ(engine->DatabaseCount(), 0u) << c.name;
    // The exception must not leave the half-filled handle behind, neither in the engine's list nor
    // in the script.
    EXPECT_EQ(scripted::LiveDatabases(), 0) << c.name;
    // The engine still loads afterwards.
    engine->LoadDatabase(TCX_DB_LEGACY, items);
    EXPECT_EQ(engine->DatabaseCount(), 1u) << c.name;
  }
}

TEST_F(TcxEngineTest, EmptyItemListFailsBeforeAnyDatabaseIsCreated) {
  auto engine = TcxEngine::Create(&tracer_);
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>(
      [&] { engine->LoadDatabase(TCX_DB_LEGACY, ReadableStreamList()); }, "tcx_engine", 71));
  EXPECT_TRUE(Entries("db_").empty());
}

TEST_F(TcxEngineTest, OpenSessionPassesEveryDatabaseInLoadOrder) {
  auto engine = TcxEngine::Create(&tracer_);
  // Opened before any load and kept until the end, this session takes number 2 and so moves the
  // databases to db3 and db4.
  auto bare = engine->OpenSession();
  engine->LoadDatabase(TCX_DB_LEGACY, Items({"u"}));
  engine->LoadDatabase(TCX_DB_SCRIPTS, Items({"s"}));
  // These three results still give a session, so callers cannot take a non-TCX_OK answer to mean
  // that opening failed.
  for (TCX_ERROR accepted : {TCX_OK, TCX_FALSE, TCX_NO_DATA}) {
    scripted::Plan("tcx_session_open", accepted);
    auto session = engine->OpenSession();
    EXPECT_NE(session, nullptr);
  }
  for (TCX_ERROR refused : {TCX_FAILED, TCX_NO_MEMORY, TCX_INVALID_ARG, TCX_UNSUPPORTED}) {
    scripted::Plan("tcx_session_open", refused);
    EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { engine->OpenSession(); }, "tcx_engine",
                                                  130));
  }
  const Journal opened = Entries("session_open");
  // One bare opening, three accepted and four refused ones make 8; a refused opening is logged
  // with "failed" in place of a handle.
  ASSERT_EQ(opened.size(), 8u);
  EXPECT_EQ(opened[0], "session_open -> s2");
  // Only the part before the handle is compared, so the test does not depend on the session's
  // number.
  EXPECT_EQ(opened[1].rfind("session_open db3 db4 -> ", 0), 0u);
  EXPECT_EQ(opened[7], "session_open db3 db4 failed");
}

TEST_F(TcxEngineTest, TeardownOrderDatabasesEngineThenAdapters) {
  FakeCaseMap caseMap;
  FakeCharsetDetector detector;
  FakeConverterFactory factory;
  FakeResolver resolver;
  caseMap.Journal(&scripted::Log(), "case map");
  detector.Journal(&scripted::Log(), "charset detector");
  factory.Journal(&scripted::Log(), "converter factory");
  resolver.Journal(&scripted::Log(), "resolver");
  {
    auto engine = TcxEngine::Create(&tracer_);
    engine->SetIcuFacade(&tracer_, &caseMap, &detector, &factory);
    engine->SetDnsResolver(&tracer_, &resolver);
    engine->LoadDatabase(TCX_DB_LEGACY, Items({"u"}));
    engine->LoadDatabase(TCX_DB_SCRIPTS, Items({"s"}));
    // Drops the entries of the set-up, so that just the work of the destructor remains.
    scripted::Log().clear();
  }
  // The databases go in load order, then the engine, and the adapters only after it, because the
  // engine holds raw pointers to them until it is destroyed. The text adapters go in the reverse
  // order of the SetIcuFacade parameters.
  EXPECT_EQ(scripted::Log(),
            (Journal{"db_destroy db2", "db_destroy db3", "engine_destroy",
                     "release converter factory", "release charset detector", "release case map",
                     "release resolver"}));
}

}  // namespace
}  // namespace tn::engines
