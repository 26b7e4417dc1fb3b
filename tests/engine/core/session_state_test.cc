// The session state machine as one table: state x call x data shape x
// strategy results -> answer, next state, process calls seen. Runs over
// the scripted fake strategy.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/session/session_record.h"
#include "engine/tcx.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/engine/fake_strategy.h"

namespace rzk::test {
namespace {

using Texts = std::vector<std::string>;

enum Call { kCheckUrl, kWithData, kAppend, kEnd };
// Data shapes: none (null, 0), both (data, length), data only (data, 0),
// length only (null, length).
enum Shape { kNone, kBoth, kDataOnly, kLengthOnly };

const char kUrl[] = "http://u.example/";
const char kData[] = "chunk";

struct Row {
  std::uint32_t state;
  Call call;
  bool url;
  Shape shape;
  std::deque<TCX_ERROR> results;  // the strategy's answers, in order
  TCX_ERROR answer;
  std::uint32_t next;
  Texts seen;  // Describe() of each process call: url kind phase length
};

const std::string U = kUrl;

const Row kRows[] = {
    // tcx_session_check_url: any state, the strategy's answer as it is.
    {0, kCheckUrl, true, kNone, {0}, 0, 0, {U + " 0 0 0"}},
    {3, kCheckUrl, true, kNone, {1}, 1, 0, {U + " 0 0 0"}},
    {4, kCheckUrl, true, kNone, {3}, 3, 0, {U + " 0 0 0"}},
    {2, kCheckUrl, true, kNone, {9}, 9, 0, {U + " 0 0 0"}},
    {1, kCheckUrl, true, kNone, {2}, 2, 0, {U + " 0 0 0"}},
    {2, kCheckUrl, false, kNone, {}, 5, 2, {}},

    // URL with data, a URL and no data: state 1, 9 reported, others read 0.
    {3, kWithData, true, kNone, {0}, 0, 1, {U + " 0 0 0"}},
    {3, kWithData, true, kNone, {9}, 9, 1, {U + " 0 0 0"}},
    {0, kWithData, true, kNone, {3}, 0, 1, {U + " 0 0 0"}},
    {0, kWithData, true, kNone, {1}, 0, 1, {U + " 0 0 0"}},
    // A URL and data: a URL answer of 0 or 9 ends the call in state 0.
    {2, kWithData, true, kBoth, {0}, 0, 0, {U + " 0 0 0"}},
    {2, kWithData, true, kBoth, {9}, 9, 0, {U + " 0 0 0"}},
    // Content wanted (1), or a failed URL check: the data is the first chunk.
    {0, kWithData, true, kBoth, {1, 0}, 0, 2, {U + " 0 0 0", U + " 1 2 5"}},
    {0, kWithData, true, kBoth, {1, 1}, 0, 2, {U + " 0 0 0", U + " 1 2 5"}},
    {0, kWithData, true, kBoth, {1, 9}, 9, 2, {U + " 0 0 0", U + " 1 2 5"}},
    {0, kWithData, true, kBoth, {1, 3}, 3, 2, {U + " 0 0 0", U + " 1 2 5"}},
    {0, kWithData, true, kBoth, {3, 0}, 0, 2, {U + " 0 0 0", U + " 1 2 5"}},
    // Only one of data and length: state 1 with the URL answer.
    {0, kWithData, true, kDataOnly, {1}, 0, 1, {U + " 0 0 0"}},
    {0, kWithData, true, kDataOnly, {3}, 3, 1, {U + " 0 0 0"}},
    {0, kWithData, true, kLengthOnly, {2}, 2, 1, {U + " 0 0 0"}},
    // No URL: no check; no data gives state 1.
    {4, kWithData, false, kNone, {}, 0, 1, {}},
    {0, kWithData, false, kBoth, {0}, 0, 2, {"- 1 2 5"}},
    {0, kWithData, false, kBoth, {1}, 0, 2, {"- 1 2 5"}},
    {0, kWithData, false, kBoth, {9}, 9, 2, {"- 1 2 5"}},
    {3, kWithData, false, kDataOnly, {}, 0, 1, {}},
    {3, kWithData, false, kLengthOnly, {}, 0, 1, {}},

    // Append: no data at all answers 0 in every state.
    {0, kAppend, false, kNone, {}, 0, 0, {}},
    {4, kAppend, false, kNone, {}, 0, 4, {}},
    {2, kAppend, false, kNone, {}, 0, 2, {}},
    // Outside states 1-3: 1.
    {0, kAppend, false, kBoth, {}, 1, 0, {}},
    {4, kAppend, false, kBoth, {}, 1, 4, {}},
    {0, kAppend, false, kDataOnly, {}, 1, 0, {}},
    // Inside, half data: 0 without a call.
    {1, kAppend, false, kDataOnly, {}, 0, 1, {}},
    {1, kAppend, false, kLengthOnly, {}, 0, 1, {}},
    // State 1: the first chunk moves to 2 whatever the answer.
    {1, kAppend, false, kBoth, {0}, 0, 2, {"- 1 2 5"}},
    {1, kAppend, false, kBoth, {1}, 0, 2, {"- 1 2 5"}},
    {1, kAppend, false, kBoth, {3}, 3, 2, {"- 1 2 5"}},
    // States 2 and 3: later chunks; 0 and 9 move to 3.
    {2, kAppend, false, kBoth, {0}, 0, 3, {"- 1 3 5"}},
    {2, kAppend, false, kBoth, {9}, 9, 3, {"- 1 3 5"}},
    {2, kAppend, false, kBoth, {1}, 0, 2, {"- 1 3 5"}},
    {2, kAppend, false, kBoth, {3}, 3, 2, {"- 1 3 5"}},
    {3, kAppend, false, kBoth, {0}, 0, 3, {"- 1 3 5"}},
    {3, kAppend, false, kBoth, {2}, 2, 3, {"- 1 3 5"}},

    // End of data: outside states 1-3, 1.
    {0, kEnd, false, kNone, {}, 1, 0, {}},
    {4, kEnd, false, kBoth, {}, 1, 4, {}},
    // No data: 0 whatever the strategy said; 0 and 9 move to 4.
    {1, kEnd, false, kNone, {0}, 0, 4, {"- 1 4 0"}},
    {1, kEnd, false, kNone, {3}, 0, 1, {"- 1 4 0"}},
    {2, kEnd, false, kNone, {9}, 0, 4, {"- 1 4 0"}},
    // With data: the answer as it is, 1 included.
    {2, kEnd, false, kBoth, {1}, 1, 2, {"- 1 4 5"}},
    {2, kEnd, false, kBoth, {0}, 0, 4, {"- 1 4 5"}},
    {3, kEnd, false, kBoth, {9}, 9, 4, {"- 1 4 5"}},
    {3, kEnd, false, kBoth, {3}, 3, 3, {"- 1 4 5"}},
    {2, kEnd, false, kDataOnly, {1}, 1, 2, {"- 1 4 0"}},
    // A length without data reads as no data.
    {2, kEnd, false, kLengthOnly, {0}, 0, 4, {"- 1 4 0"}},
    {2, kEnd, false, kLengthOnly, {3}, 0, 2, {"- 1 4 0"}},
};

std::string Name(const Row& row) {
  static const char* calls[] = {"check_url", "with_data", "append", "end"};
  static const char* shapes[] = {"none", "both", "data only", "length only"};
  std::string results;
  for (TCX_ERROR r : row.results) results += std::to_string(r) + ",";
  return "state " + std::to_string(row.state) + " " + calls[row.call] + (row.url ? " url " : " ") +
         shapes[row.shape] + " results " + results;
}

TCX_ERROR Feed(tcx_session* session, const Row& row) {
  const char* url = row.url ? kUrl : nullptr;
  const void* data = row.shape == kBoth || row.shape == kDataOnly ? kData : nullptr;
  const std::uint32_t length = row.shape == kBoth || row.shape == kLengthOnly ? 5 : 0;
  switch (row.call) {
    case kCheckUrl:
      return tcx_session_check_url(session, url);
    case kWithData:
      return tcx_session_check_url_with_data(session, url, data, length);
    case kAppend:
      return tcx_session_append_data(session, data, length);
    case kEnd:
      return tcx_session_end_of_data(session, data, length);
  }
  return TCX_FAILED;
}

TEST(SessionStateMachine, Table) {
  EngineHarness harness;
  for (const Row& row : kRows) {
    SCOPED_TRACE(Name(row));
    ScopedFakeStrategy fake;
    fake->defaultResult = 77;  // a call the row did not expect shows up
    tcx_session* session = nullptr;
    ASSERT_EQ(tcx_session_open(harness.engine(), nullptr, 0, &session), TCX_OK);
    ASSERT_EQ(tcx_session_start(session, nullptr, nullptr), TCX_OK);
    session->state = row.state;
    fake->results = row.results;
    EXPECT_EQ(Feed(session, row), row.answer);
    EXPECT_EQ(session->state, row.next);
    Texts seen;
    for (const ProcessCall& call : fake->calls) seen.push_back(Describe(call));
    EXPECT_EQ(seen, row.seen);
    EXPECT_TRUE(fake->results.empty());
    tcx_session_close(session);
  }
}

TEST(SessionStateMachine, StrategyReceivesTheBytesAndTheSessionRecords) {
  EngineHarness harness;
  ScopedFakeStrategy fake;
  tcx_session* session = nullptr;
  ASSERT_EQ(tcx_session_open(harness.engine(), nullptr, 0, &session), TCX_OK);
  ASSERT_EQ(tcx_session_start(session, nullptr, nullptr), TCX_OK);
  EXPECT_EQ(fake->lastOptions, session->options);
  EXPECT_EQ(fake->lastStorages, &session->storages);
  fake->results = {1, 0, 0, 0};
  EXPECT_EQ(tcx_session_check_url_with_data(session, kUrl, "HEAD", 4), TCX_OK);
  EXPECT_EQ(tcx_session_append_data(session, "body1", 5), TCX_OK);
  EXPECT_EQ(tcx_session_end_of_data(session, "tail", 4), TCX_OK);
  ASSERT_EQ(fake->calls.size(), 4u);
  EXPECT_EQ(fake->calls[1].data, "HEAD");
  EXPECT_EQ(fake->calls[1].url, kUrl);
  EXPECT_EQ(fake->calls[2].data, "body1");
  EXPECT_FALSE(fake->calls[2].hasUrl);
  EXPECT_EQ(fake->calls[3].data, "tail");
  EXPECT_EQ(session->state, 4u);
  EXPECT_EQ(session->verdict, 5u);
  // A new URL check starts over from state 0.
  EXPECT_EQ(tcx_session_check_url(session, kUrl), TCX_OK);
  EXPECT_EQ(session->state, 0u);
  tcx_session_close(session);
}

TEST(SessionStateMachine, NullSessionAndUnstartedSessions) {
  EXPECT_EQ(tcx_session_check_url(nullptr, kUrl), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_check_url_with_data(nullptr, kUrl, nullptr, 0), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_append_data(nullptr, nullptr, 0), TCX_INVALID_ARG);
  EXPECT_EQ(tcx_session_end_of_data(nullptr, nullptr, 0), TCX_INVALID_ARG);

  EngineHarness harness;
  ScopedFakeStrategy fake;
  struct Start {
    const char* name;
    bool start;
    TCX_ERROR init;
    bool throws;
    TCX_ERROR startAnswer;
    bool fed;  // feeding calls reach the strategy
  } starts[] = {
      {"never started", false, 0, false, 0, false},
      {"start threw", true, 0, true, TCX_NO_MEMORY, false},
      {"init answered 11", true, TCX_STORAGE_MISSING, false, TCX_STORAGE_MISSING, false},
      {"init answered 3", true, TCX_FAILED, false, TCX_FAILED, false},
      {"init answered 9", true, TCX_NO_DATA, false, TCX_NO_DATA, true},
      {"started", true, 0, false, 0, true},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    fake->calls.clear();
    fake->initResult = s.init;
    fake->throwOnCreate = s.throws;
    tcx_session* session = nullptr;
    ASSERT_EQ(tcx_session_open(harness.engine(), nullptr, 0, &session), TCX_OK);
    if (s.start) {
      EXPECT_EQ(tcx_session_start(session, nullptr, nullptr), s.startAnswer);
    }
    const TCX_ERROR refused = s.fed ? TCX_OK : TCX_FALSE;
    EXPECT_EQ(tcx_session_check_url(session, kUrl), refused);
    EXPECT_EQ(tcx_session_check_url_with_data(session, kUrl, nullptr, 0), refused);
    EXPECT_EQ(tcx_session_append_data(session, "x", 1), refused);
    EXPECT_EQ(tcx_session_end_of_data(session, "x", 1), refused);
    EXPECT_EQ(fake->calls.size(), s.fed ? 4u : 0u);
    EXPECT_EQ(tcx_session_close(session), TCX_OK);
  }
  EXPECT_EQ(fake->created, fake->destroyed);
}

}  // namespace
}  // namespace rzk::test
