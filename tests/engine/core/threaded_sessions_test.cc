// Eight threads, one legacy session each, over one engine and one URL
// database: every thread gets the answers one thread gets. Run under ASan
// and TSan to show that sessions share the engine and storage for reading
// only.

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tcx.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/event_recorder.h"
#include "tests/support/engine/legacy_image.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Answers = std::vector<std::string>;  // per URL: result and events

std::vector<std::string> Urls() {
  std::vector<std::string> urls = LegacyTestUrls();
  urls.push_back("http://10.1.2.3/address");
  urls.push_back("http://10.7.7.7/unresolved");
  return urls;
}

// Every URL of the list, `rounds` times, through one session.
Answers RunSession(EngineHarness& harness, const std::vector<std::string>& urls, int rounds) {
  EventRecorder events;
  tcx_session* session = harness.OpenSession(&EventRecorder::Callback, &events);
  if (session == nullptr) return {"no session"};
  Answers answers;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      events.Clear();
      std::string answer = std::to_string(tcx_session_check_url(session, urls[i].c_str()));
      for (const std::string& event : events.Described()) answer += " " + event;
      if (round == 0) {
        answers.push_back(answer);
      } else if (answers[i] != answer) {
        answers.push_back("round " + std::to_string(round) + " differs: " + answer);
      }
    }
  }
  tcx_session_close(session);
  return answers;
}

// Traced through one shared tracer, or untraced (so that no tracer lock
// orders the threads).
class ThreadedSessions : public ::testing::TestWithParam<bool> {};

TEST_P(ThreadedSessions, EightThreadsAnswerAsOne) {
  const bool traced = GetParam();
  SharedRecordingTracer tracer;
  tracer->DropLevel(800);  // built by every thread, kept by none
  tracer->DropLevel(700);
  EngineHarness harness(traced ? tracer.shared : ml::SharedTracer());
  ASSERT_EQ(harness.LoadLegacy(LegacyTestImage()), TCX_OK);
  std::vector<std::string> urls = Urls();
  if (!traced) urls.resize(LegacyTestUrls().size());  // no DNS table lock either

  const Answers expected = RunSession(harness, urls, 1);
  ASSERT_EQ(expected.size(), urls.size());
  EXPECT_EQ(expected[1], "0 5/100/1");

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<Answers> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { answers[t] = RunSession(harness, urls, kRounds); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answers[t], expected) << "thread " << t;
  EXPECT_EQ(harness.dns().Outstanding(), 0);
  EXPECT_EQ(harness.dns().ForeignFrees(), 0);
  // Each thread resolved both addresses every round, as one thread did once.
  EXPECT_EQ(harness.dns().Asked().size(), traced ? 2u * (1 + kThreads * kRounds) : 0u);
  EXPECT_TRUE(tracer->Lines().empty());
  EXPECT_EQ(tracer->Calls() > 0, traced);
}

INSTANTIATE_TEST_SUITE_P(Tracing, ThreadedSessions, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Traced" : "Untraced");
                         });

}  // namespace
}  // namespace rzk::test
