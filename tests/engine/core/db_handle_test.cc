// Database handles: creation by kind, the load mapping, destruction.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/db_record.h"
#include "engine/storage/storage.h"
#include "engine/storage/zev_db.h"
#include "engine/tcx.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Lines = std::vector<EngineTraceLine>;

// Answers a scripted load result and records the pieces.
class ScriptedStorage final : public tarnex::tcx::TStorage {
 public:
  explicit ScriptedStorage(TCX_ERROR result) : result_(result) {}
  TCX_ERROR load(const void* data, std::size_t size, bool lastPiece) override {
    pieces.emplace_back(static_cast<const char*>(data), size);
    lasts.push_back(lastPiece);
    return result_;
  }
  int getType() override { return 7; }

  std::vector<std::string> pieces;
  std::vector<bool> lasts;

 private:
  TCX_ERROR result_;
};

TEST(DbHandle, LoadMapsTheStorageResult) {
  const struct {
    TCX_ERROR storage;
    TCX_ERROR answer;
  } cases[] = {{0, 0}, {1, 12}, {2, 0}, {3, 12}, {5, 12}, {9, 12}, {10, 12},
               {12, 12}, {13, 0}, {15, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storage);
    ScriptedStorage* storage = new ScriptedStorage(c.storage);
    tcx_db* db = new tcx_db;
    db->storage = storage;
    EXPECT_EQ(tcx_db_load(db, "abc", 3, true), c.answer);
    EXPECT_EQ(storage->pieces, std::vector<std::string>({"abc"}));
    EXPECT_EQ(storage->lasts, std::vector<bool>({true}));
    // Refused before the storage is asked.
    EXPECT_EQ(tcx_db_load(db, "abc", 0, true), TCX_INVALID_ARG);
    EXPECT_EQ(tcx_db_load(db, nullptr, 3, false), TCX_INVALID_ARG);
    EXPECT_EQ(storage->pieces.size(), 1u);
    EXPECT_EQ(tcx_db_destroy(db), TCX_OK);  // deletes the storage
  }
  EXPECT_EQ(tcx_db_load(nullptr, "abc", 3, true), TCX_INVALID_ARG);
}

TEST(DbHandle, LegacyKindTracesAndLoads) {
  SharedRecordingTracer tracer;
  EngineHarness harness(tracer.shared);
  tracer->Clear();
  tcx_db* db = nullptr;
  ASSERT_EQ(tcx_db_create(harness.engine(), TCX_DB_LEGACY, &db), TCX_OK);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->engine, harness.engine());
  ASSERT_NE(db->storage, nullptr);
  EXPECT_EQ(db->storage->getType(), TCX_DB_LEGACY);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Initializing storage..."},
                                    {800, "Factory creates legacy storage"},
                                    {800, "Zev support is ON"},
                                    {700, "Storage initialized"}}));
  tracer->Clear();
  const std::string image = LegacyTestImage();
  EXPECT_EQ(tcx_db_load(db, image.data(), image.size(), true), TCX_OK);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "loaded db buffer"},
                                    {700, "all 1 db buffers was successfully loaded"}}));
  tracer->Clear();
  EXPECT_EQ(tcx_db_load(db, "DOZO", 4, true), TCX_LOAD_FAILED);
  EXPECT_EQ(tracer->Lines(), Lines({{500, "failed to load db buffer"}}));
  tracer->Clear();
  EXPECT_EQ(tcx_db_destroy(db), TCX_OK);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Leaving storage"}}));
}

TEST(DbHandle, ScriptKindMakesAScriptStorage) {
  SharedRecordingTracer tracer;
  EngineHarness harness(tracer.shared);
  tracer->Clear();
  tcx_db* db = nullptr;
  ASSERT_EQ(tcx_db_create(harness.engine(), TCX_DB_SCRIPTS, &db), TCX_OK);
  ASSERT_NE(db->storage, nullptr);
  EXPECT_EQ(db->storage->getType(), TCX_DB_SCRIPTS);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Initializing storage..."},
                                    {800, "Factory creates scripts cat storage"},
                                    {700, "Storage initialized"}}));
  EXPECT_EQ(tcx_db_destroy(db), TCX_OK);
}

TEST(DbHandle, UnknownKindsGiveAHandleWithoutStorage) {
  SharedRecordingTracer tracer;
  EngineHarness harness(tracer.shared);
  for (int kind : {0, 3, -1, 1000}) {
    SCOPED_TRACE(kind);
    tracer->Clear();
    tcx_db* db = nullptr;
    EXPECT_EQ(tcx_db_create(harness.engine(), kind, &db), TCX_UNSUPPORTED);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->storage, nullptr);
    EXPECT_EQ(tracer->Lines(),
              Lines({{700, "Initializing storage..."}, {700, "Storage initialized"}}));
    EXPECT_EQ(tcx_db_load(db, "abc", 3, true), TCX_INVALID_ARG);
    // A session refuses it rather than holding a null storage.
    tcx_session* session = reinterpret_cast<tcx_session*>(1);
    EXPECT_EQ(tcx_session_open(harness.engine(), &db, 1, &session), TCX_INVALID_ARG);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(tcx_db_destroy(db), TCX_OK);
  }
}

TEST(DbHandle, NullArguments) {
  EngineHarness harness;
  tcx_db* db = nullptr;
  EXPECT_EQ(tcx_db_create(nullptr, 1, &db), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_db_create(harness.engine(), 1, nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_db_destroy(nullptr), TCX_INVALID_ARG);
}

TEST(DbHandle, DatabasesKeepTheRecordsTheyCopied) {
  // The storage copies the DNS record and the case map at creation: later
  // changes on the engine do not reach it.
  EngineHarness harness;
  ASSERT_EQ(harness.LoadLegacy(LegacyTestImage()), TCX_OK);
  DnsTable other;
  other.SetNames("10.1.2.3", {"white.example"});
  ASSERT_EQ(tcx_engine_set_dns_resolver(harness.engine(), other.Record()), TCX_OK);
  FakeTextServices services;
  ASSERT_EQ(services.Install(harness.engine()), TCX_OK);

  tarnex::tcx::MatchResultList hits;
  ASSERT_EQ(harness.db()->storage->match("http://10.1.2.3/", 0, tarnex::tcx::TCX_MATCH_URL, &hits),
            TCX_OK);
  EXPECT_EQ(harness.dns().Asked().size(), 1u);
  EXPECT_TRUE(other.Asked().empty());
  ASSERT_EQ(hits.size(), 3u);  // black.example's set, not a white verdict
  EXPECT_EQ(harness.db()->storage->match("casino", 6, tarnex::tcx::TCX_MATCH_KEYWORD, &hits),
            TCX_OK);
  EXPECT_EQ(harness.services().caseMap.calls(), 1);
  EXPECT_EQ(services.caseMap.calls(), 0);
}

TEST(DbHandle, DatabaseMadeBeforeTheCaseMapRefusesKeywords) {
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(ml::SharedTracer(), &engine), TCX_OK);
  tcx_db* db = nullptr;
  ASSERT_EQ(tcx_db_create(engine, TCX_DB_LEGACY, &db), TCX_OK);
  const std::string image = LegacyTestImage();
  ASSERT_EQ(tcx_db_load(db, image.data(), image.size(), true), TCX_OK);
  tarnex::tcx::MatchResultList hits;
  EXPECT_EQ(db->storage->match("casino", 6, tarnex::tcx::TCX_MATCH_KEYWORD, &hits), TCX_FAILED);
  tcx_db_destroy(db);
  tcx_engine_destroy(engine);
}

}  // namespace
}  // namespace rzk::test
