// A fixture for the service's objects over one scripted engine: the engine
// (TcxEngine over the scripted C interface, no databases) with a recording
// tracer, and the session calls it saw. Teardown drops the engine and checks
// that every scripted session and engine, module object and tracer reference
// and trace buffer is back.
//
// Not thread-safe: one test at a time, as gtest runs them.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_ENGINE_FIXTURE_H_
#define RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "engine/tcx.h"
#include "runtime/object/module_object_count.h"
#include "service/tcx_engine.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/recording_tracer.h"

namespace rzk::test {

// A category event of weight 100 with `reason`.
inline scripted::Event Category(std::uint32_t category, std::uint32_t reason) {
  return {TCX_EVENT_CATEGORY, {{PT_CATEGORY, category}, {PT_WEIGHT, 100}, {PT_REASON, reason}}};
}

class ScriptedEngineFixture : public ::testing::Test {
 protected:
  ScriptedEngineFixture() {
    scripted::Reset();
    objectsBefore_ = oru::g_moduleObjectCount.load();
    engine_ = tn::engines::TcxEngine::Create(&tracer_);
  }
  ~ScriptedEngineFixture() override {
    engine_.reset();
    EXPECT_EQ(scripted::LiveSessions(), 0);
    EXPECT_EQ(scripted::LiveEngines(), 0);
    EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
    EXPECT_EQ(tracer_.RefCount(), 1u);
    EXPECT_EQ(tracer_.OutstandingBuffers(), 0u);
  }

  // The session calls, with the session's number left out.
  static scripted::Journal SessionCalls() {
    scripted::Journal calls;
    for (const std::string& line : scripted::Log()) {
      if (line.rfind("session_", 0) == 0) {
        calls.push_back(std::regex_replace(line, std::regex(" s[0-9]+\\b"), " s"));
      }
    }
    return calls;
  }

  RecordingTracer tracer_;
  std::shared_ptr<tn::engines::TcxEngine> engine_;
  std::int32_t objectsBefore_ = 0;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_ENGINE_FIXTURE_H_
