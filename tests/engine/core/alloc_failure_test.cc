// Every allocation of engine, database and session creation and of session
// start made to fail in turn: the call answers its failure code, *out is
// null, and nothing leaks (ASan's leak check sees the rest).

#include <string>

#include <gtest/gtest.h>

#include "engine/session/session_record.h"
#include "engine/tcx.h"
#include "tests/support/alloc/failing_new.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

constexpr int kMaxAllocations = 100000;

TEST(AllocationFailure, EngineCreate) {
  if (!NewFailuresAvailable()) GTEST_SKIP() << "operator new is not replaced";
  for (bool traced : {false, true}) {
    bool sawEngineFailure = false;
    bool sawOptionsFailure = false;
    int n = 1;
    for (; n < kMaxAllocations; ++n) {
      SharedRecordingTracer tracer;  // fresh, so every run allocates alike
      tcx_engine* engine = reinterpret_cast<tcx_engine*>(1);
      FailNthNew(n);
      const TCX_ERROR result =
          tcx_engine_create(traced ? tracer.shared : ml::SharedTracer(), &engine);
      const bool failed = NewFailed();
      FailNthNew(0);
      if (!failed) {
        ASSERT_EQ(result, TCX_OK);
        tcx_engine_destroy(engine);
        break;
      }
      // A failure in tracing only loses a line.
      if (result == TCX_OK) {
        tcx_engine_destroy(engine);
        continue;
      }
      EXPECT_EQ(result, TCX_NO_MEMORY) << n;
      EXPECT_EQ(engine, nullptr) << n;
      sawEngineFailure |= tracer->Has("Failed to initialise engine");
      sawOptionsFailure |= tracer->Has("Failed to process default options");
    }
    EXPECT_LT(n, kMaxAllocations);
    EXPECT_EQ(sawEngineFailure, traced);
    EXPECT_EQ(sawOptionsFailure, traced);
  }
}

TEST(AllocationFailure, DbCreate) {
  if (!NewFailuresAvailable()) GTEST_SKIP() << "operator new is not replaced";
  EngineHarness harness;
  int n = 1;
  for (; n < kMaxAllocations; ++n) {
    tcx_db* db = reinterpret_cast<tcx_db*>(1);
    FailNthNew(n);
    const TCX_ERROR result = tcx_db_create(harness.engine(), TCX_DB_LEGACY, &db);
    const bool failed = NewFailed();
    FailNthNew(0);
    if (!failed) {
      ASSERT_EQ(result, TCX_OK);
      tcx_db_destroy(db);
      break;
    }
    EXPECT_TRUE(result == TCX_NO_MEMORY || result == TCX_FAILED) << n << ": " << result;
    EXPECT_EQ(db, nullptr) << n;
  }
  EXPECT_LT(n, kMaxAllocations);
}

TEST(AllocationFailure, SessionOpenAndStart) {
  if (!NewFailuresAvailable()) GTEST_SKIP() << "operator new is not replaced";
  EngineHarness harness;
  ASSERT_EQ(harness.LoadLegacy(LegacyTestImage()), TCX_OK);
  tcx_db* dbs[] = {harness.db(), harness.db()};
  int n = 1;
  for (; n < kMaxAllocations; ++n) {
    tcx_session* session = reinterpret_cast<tcx_session*>(1);
    FailNthNew(n);
    const TCX_ERROR result = tcx_session_open(harness.engine(), dbs, 2, &session);
    const bool failed = NewFailed();
    FailNthNew(0);
    if (!failed) {
      ASSERT_EQ(result, TCX_OK);
      tcx_session_close(session);
      break;
    }
    EXPECT_EQ(result, TCX_NO_MEMORY) << n;
    EXPECT_EQ(session, nullptr) << n;
  }
  EXPECT_LT(n, kMaxAllocations);

  for (n = 1; n < kMaxAllocations; ++n) {
    tcx_session* session = nullptr;
    ASSERT_EQ(tcx_session_open(harness.engine(), dbs, 2, &session), TCX_OK);
    FailNthNew(n);
    const TCX_ERROR result = tcx_session_start(session, nullptr, nullptr);
    const bool failed = NewFailed();
    FailNthNew(0);
    if (!failed) {
      EXPECT_EQ(result, TCX_OK);
      EXPECT_EQ(tcx_session_check_url(session, "http://black.example/"), TCX_OK);
      tcx_session_close(session);
      break;
    }
    EXPECT_EQ(result, TCX_NO_MEMORY) << n;
    EXPECT_EQ(session->strategy, nullptr) << n;
    EXPECT_EQ(tcx_session_check_url(session, "http://black.example/"), TCX_FALSE) << n;
    tcx_session_close(session);
  }
  EXPECT_LT(n, kMaxAllocations);
}

}  // namespace
}  // namespace rzk::test
