// TcxSession over the scripted engine interface.

#include "service/tcx_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/adapters/fake_host_services.h"
#include "tests/service/adapters/scripted_engine/expect_check.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"

namespace tn::engines {
namespace {

using oru::CheckFailedException;
using rzk::test::ThrowsCheck;
using rzk::test::adapters::FakeStream;
namespace scripted = rzk::test::scripted;
using Journal = scripted::Journal;

// Records events and answers a planned value.
class RecordingListener final : public TcxSession::IEventsListener {
 public:
  // Stores the type of each event and, if the event carries PT_CATEGORY, its value too, so
  // `categories` can be shorter than `types`. The returned `answer` is what the session has to
  // pass back to the engine.
  int OnEvent(std::uint32_t eventType, const tcx_event* event) override {
    types.push_back(eventType);
    const std::uint32_t* value = nullptr;
    int size = 0;
    // The property comes back as a pointer to its value, which is read only after TCX_OK.
    if (tcx_event_get_property(event, PT_CATEGORY, 0, &value, &size) == TCX_OK) {
      categories.push_back(*value);
    }
    return answer;
  }
  int answer = 1;
  std::vector<std::uint32_t> types;
  std::vector<std::uint32_t> categories;
};

// Gives each test a TcxEngine with one loaded database, on which the tests open TcxSession objects
// as locals. The set-up uses numbers 1 and 2 for the engine and db2, so the first session is s3.
// The journal is cleared after the set-up and shows only what the test itself causes. A session
// shares ownership of the engine, so the engine can go only when both the session and engine_ have
// let go.
class TcxSessionTest : public ::testing::Test {
 protected:
  TcxSessionTest() {
    scripted::Reset();
    engine_ = TcxEngine::Create(nullptr);
    ReadableStreamList items;
    items.emplace_back(new FakeStream("image", {}, "image"));
    engine_->LoadDatabase(TCX_DB_LEGACY, items);
    scripted::Log().clear();
  }
  ~TcxSessionTest() override {
    // This has to come before the checks, since a member would otherwise live until after the
    // destructor body.
    engine_.reset();
    EXPECT_EQ(scripted::LiveEngines(), 0);
    EXPECT_EQ(scripted::LiveSessions(), 0);
  }

  std::shared_ptr<TcxEngine> engine_;
};

TEST_F(TcxSessionTest, ListenerIsSetBeforeTheSessionStarts) {
  RecordingListener listener;
  TcxSession session(engine_);
  // The event fires while tcx_session_start is still running, so category 5 reaches the listener
  // only if callback and listener were set before that call.
  scripted::FireOn("tcx_session_start", {{TCX_EVENT_CATEGORY, {{PT_CATEGORY, 5}}}});
  session.Start(&listener);
  EXPECT_EQ(listener.categories, std::vector<std::uint32_t>{5});
  EXPECT_EQ(scripted::LastGiven().callback, &TcxSession::OnEngineEvent);
  // The script is given the session's own address as context, so the object must stay at that
  // address while the engine can still fire events.
  EXPECT_EQ(scripted::LastGiven().context, &session);
}

TEST_F(TcxSessionTest, EventCallbackAnswersWhatTheListenerAnswers) {
  // The values 7 and -3 show that the answer is passed on as it is and not reduced to 0 or 1.
  for (int answer : {0, 1, 7, -3}) {
    // Without this the callback answers of the earlier passes would add up and the comparison with
    // two entries would fail.
    scripted::Reset();
    RecordingListener listener;
    listener.answer = answer;
    TcxSession session(engine_);
    session.Start(&listener);
    scripted::FireOn("tcx_session_check_url",
                     {{TCX_EVENT_CATEGORY, {{PT_CATEGORY, 1}}}, {2, {}}});
    session.CheckUrl("http://example.com/");
    EXPECT_EQ(scripted::CallbackAnswers(), (std::vector<int>{answer, answer}));
    // The second event has no properties and is still delivered; the session does not filter by
    // kind.
    EXPECT_EQ(listener.types, (std::vector<std::uint32_t>{1, 2}));
  }
}

TEST_F(TcxSessionTest, CallsPassTheirArguments) {
  RecordingListener listener;
  {
    TcxSession session(engine_);
    session.SetOption(TCX_OPTION_RESEARCH_LEVEL, 1);
    session.Start(&listener);
    session.CheckUrl("http://a/");
    EXPECT_TRUE(session.CheckUrlWithData("http://b/", "HDR", 3));
    EXPECT_TRUE(session.AppendData("body", 4));
    session.EndOfData();
  }
  // The inner scope has closed the session, so session_close is logged. EndOfData takes no
  // arguments, and the 0 and null in its entry are what it passes by itself.
  EXPECT_EQ(scripted::Log(),
            (Journal{"session_open db2 -> s3", "session_set_option s3 3 1", "session_start s3",
                     "session_check_url s3 http://a/", "session_check_url_with_data s3 http://b/ HDR",
                     "session_append_data s3 body", "session_end_of_data s3 0 null",
                     "session_close s3"}));
}

TEST_F(TcxSessionTest, EachCallAcceptsItsResultsAndChecksTheRest) {
  struct Case {
    const char* function;
    TCX_ERROR result;
    std::int32_t line;  // 0: accepted
    bool value;         // the answer of the bool calls
  };
  // The accepted results differ by call. Only Start accepts TCX_FALSE. TCX_NO_DATA is accepted by
  // Start and EndOfData, and the two bool calls turn it into false, whereas SetOption and CheckUrl
  // take nothing in this table but TCX_OK.
  const Case cases[] = {
      {"tcx_session_set_option", TCX_OK, 0, false},
      {"tcx_session_set_option", TCX_FALSE, 51, false},
      {"tcx_session_set_option", TCX_INVALID_ARG, 51, false},
      {"tcx_session_start", TCX_OK, 0, false},
      {"tcx_session_start", TCX_FALSE, 0, false},
      {"tcx_session_start", TCX_NO_DATA, 0, false},
      {"tcx_session_start", TCX_FAILED, 24, false},
      {"tcx_session_start", TCX_NO_MEMORY, 24, false},
      {"tcx_session_check_url", TCX_OK, 0, false},
      {"tcx_session_check_url", TCX_FALSE, 53, false},
      {"tcx_session_check_url", TCX_NO_DATA, 53, false},
      {"tcx_session_check_url_with_data", TCX_OK, 0, true},
      {"tcx_session_check_url_with_data", TCX_NO_DATA, 0, false},
      {"tcx_session_check_url_with_data", TCX_FALSE, 32, false},
      {"tcx_session_check_url_with_data", TCX_FAILED, 32, false},
      {"tcx_session_append_data", TCX_OK, 0, true},
      {"tcx_session_append_data", TCX_NO_DATA, 0, false},
      {"tcx_session_append_data", TCX_FALSE, 40, false},
      {"tcx_session_append_data", TCX_INVALID_ARG, 40, false},
      {"tcx_session_end_of_data", TCX_OK, 0, false},
      {"tcx_session_end_of_data", TCX_NO_DATA, 0, false},
      {"tcx_session_end_of_data", TCX_FALSE, 47, false},
      {"tcx_session_end_of_data", TCX_FAILED, 47, false},
  };
  for (const Case& c : cases) {
    RecordingListener listener;
    TcxSession session(engine_);
    const std::string function = c.function;
    // Calls without a return value leave this false, which is why their accepted rows expect
    // false.
    bool value = false;
    // The C name in the row selects the method to call and also names the plan, so the two cannot
    // drift apart.
    const std::function<void()> call = [&] {
      if (function == "tcx_session_set_option") session.SetOption(TCX_OPTION_STRATEGY_TYPE, 1);
      if (function == "tcx_session_start") session.Start(&listener);
      if (function == "tcx_session_check_url") session.CheckUrl("http://x/");
      if (function == "tcx_session_check_url_with_data") {
        value = session.CheckUrlWithData("http://x/", "h", 1);
      }
      if (function == "tcx_session_append_data") value = session.AppendData("d", 1);
      if (function == "tcx_session_end_of_data") session.EndOfData();
    };
    scripted::Plan(function, c.result);
    if (c.line == 0) {
      EXPECT_NO_THROW(call()) << c.function << " " << c.result;
      EXPECT_EQ(value, c.value) << c.function << " " << c.result;
    } else {
      EXPECT_TRUE(ThrowsCheck<CheckFailedException>(call, "tcx_session", c.line))
          << c.function << " " << c.result;
    }
  }
}

TEST_F(TcxSessionTest, SessionClosesBeforeItsEngineGoes) {
  {
    TcxSession session(engine_);
    engine_.reset();  // the session's share keeps the engine
    EXPECT_EQ(scripted::LiveEngines(), 1);
    scripted::Log().clear();
  }
  // The session is closed while its engine still exists, and only then does its share go, which
  // was the last one and takes the database and the engine with it.
  EXPECT_EQ(scripted::Log(), (Journal{"session_close s3", "db_destroy db2", "engine_destroy"}));
}

TEST_F(TcxSessionTest, FailedOpeningLeavesNothingOpen) {
  scripted::Plan("tcx_session_open", TCX_FAILED);
  // The failure is reported from the engine's source, since the session opens its handle through
  // TcxEngine::OpenSession.
  EXPECT_TRUE(ThrowsCheck<CheckFailedException>([&] { TcxSession session(engine_); },
                                                "tcx_engine", 130));
  // Only the fixture's share is left, so the abandoned constructor has returned the one it took.
  EXPECT_EQ(engine_.use_count(), 1);
}

}  // namespace
}  // namespace tn::engines
