/*
 * Passes engine trace lines through the adapter to a recording host tracer and checks the level,
 * the text and the references left afterwards. The adapter holds one reference on the tracer while
 * it lives and translates the level of each line before writing. Without a tracer the call still
 * returns 0.
 */
#include "service/trace_adapter.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "tests/support/host/recording_tracer.h"

namespace tarnex {
namespace {

TEST(TraceAdapterTest, LevelsMapToTheHostsLevels) {
  const struct {
    std::uint32_t engine;
    std::uint32_t host;
  } cases[] = {{0, 0},     {500, 500}, {700, 700}, {800, 800}, {100, 300},
               {300, 300}, {600, 300}, {1000, 300}, {0xFFFFFFFFu, 300}};
  for (const auto& c : cases) {
    rzk::test::RecordingTracer tracer;
    {
      const ml::SharedTracer adapter = boost::make_shared<TraceAdapter>(&tracer);
      EXPECT_EQ(tracer.RefCount(), 2u);
      EXPECT_EQ(adapter->trace("engine line", c.engine), 0);
    }
    const auto lines = tracer.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.engine;
    EXPECT_EQ(lines[0].level, c.host) << c.engine;
    EXPECT_EQ(lines[0].text, "engine line");
    EXPECT_EQ(tracer.RefCount(), 1u);
  }
}

TEST(TraceAdapterTest, SilentWithoutTracerOrWhenTheLevelIsRefused) {
  TraceAdapter none(nullptr);
  EXPECT_EQ(none.trace("nobody hears", 700), 0);

  rzk::test::RecordingTracer tracer;
  // The engine level 1000 is written as 300, so refusing 300 drops that line while 700 gets
  // through.
  tracer.RefuseLevel(300);
  {
    TraceAdapter adapter(&tracer);
    adapter.trace("refused", 1000);
    adapter.trace("taken", 700);
  }
  ASSERT_EQ(tracer.Texts().size(), 1u);
  EXPECT_EQ(tracer.Texts()[0], "taken");
  EXPECT_EQ(tracer.OutstandingBuffers(), 0u);
}

TEST(TraceAdapterTest, LongTextIsWrittenWhole) {
  rzk::test::RecordingTracer tracer;
  const std::string text(2000, 'x');
  TraceAdapter(&tracer).trace(text.c_str(), 800);
  ASSERT_EQ(tracer.Texts().size(), 1u);
  EXPECT_EQ(tracer.Texts()[0], text);
}

}  // namespace
}  // namespace tarnex
