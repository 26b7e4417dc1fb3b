// A fixture for content sessions over the scripted engine: an engine with
// no databases, a recording tracer, helpers to feed chunks and read the
// session calls; teardown checks that every session, engine handle, module
// object and tracer reference is back.

#ifndef RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_
#define RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "runtime/object/module_object_count.h"
#include "runtime/string/basic_string.h"
#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "service/inner_object_creation.h"
#include "service/tcx_engine.h"
#include "service/verdict.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/recording_tracer.h"

namespace rzk::test::content {

namespace svc = tn::web_content_categorizer_engine;

inline scripted::Event Category(std::uint32_t category, std::uint32_t reason) {
  return {TCX_EVENT_CATEGORY, {{PT_CATEGORY, category}, {PT_WEIGHT, 100}, {PT_REASON, reason}}};
}

// "white" or "-", then the conclusive and the possible list.
inline std::string Text(const svc::Verdict& verdict) {
  std::string text = verdict.whitelisted ? "white" : "-";
  for (const auto* list : {&verdict.conclusiveCategories, &verdict.possibleCategories}) {
    text += " {";
    for (const svc::VerdictCategory& item : *list) {
      text += " " + std::to_string(item.category) + "(" + std::to_string(item.kind) + ")";
    }
    text += " }";
  }
  return text;
}

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() {
    scripted::Reset();
    objectsBefore_ = oru::g_moduleObjectCount.load();
    engine_ = tn::engines::TcxEngine::Create(&tracer_);
  }
  ~SessionFixture() override {
    engine_.reset();
    EXPECT_EQ(scripted::LiveSessions(), 0);
    EXPECT_EQ(scripted::LiveEngines(), 0);
    EXPECT_EQ(oru::g_moduleObjectCount.load(), objectsBefore_);
    EXPECT_EQ(tracer_.RefCount(), 1u);
    EXPECT_EQ(tracer_.OutstandingBuffers(), 0u);
  }

  svc::IContentSession* New(const std::string& url = "http://example.com/",
                            const std::string& type = "text/html", std::uint32_t length = 100,
                            std::int8_t level = 3, std::int8_t asap = 1) {
    svc::HttpResponseInfo response;
    response.url = oru::string_t(url.data(), url.size());
    response.contentType = oru::string_t(type.data(), type.size());
    response.contentLength = length;
    const svc::ContentSessionOptions options{level, asap};
    return svc::NewContentSession(&tracer_, response, options, engine_);
  }

  // AppendContent of `chunk`; `*wantMore` starts as the opposite of what
  // the test expects to see written, unless given.
  static oru::result_t Append(svc::IContentSession* session, const std::string& chunk,
                              bool* wantMore) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const svc::ContentChunk c{bytes, bytes + chunk.size()};
    return session->AppendContent(&c, wantMore);
  }
  // wantMore after appending `chunk`; the call must succeed.
  static bool WantMore(svc::IContentSession* session, const std::string& chunk) {
    bool wantMore = false;
    EXPECT_EQ(Append(session, chunk, &wantMore), 0u) << chunk.substr(0, 40);
    return wantMore;
  }

  static std::string VerdictOf(svc::IContentSession* session) {
    svc::Verdict verdict;
    EXPECT_EQ(session->GetVerdict(&verdict), 0u);
    return Text(verdict);
  }

  // The session calls after the set-up, with the session's number left out.
  static scripted::Journal SessionCalls() {
    scripted::Journal calls;
    for (const std::string& line : scripted::Log()) {
      if (line.rfind("session_", 0) == 0) {
        calls.push_back(std::regex_replace(line, std::regex(" s[0-9]+\\b"), " s"));
      }
    }
    return calls;
  }
  // The data calls only (append and end of data).
  static scripted::Journal DataCalls() {
    scripted::Journal calls;
    for (const std::string& line : SessionCalls()) {
      if (line.rfind("session_append_data", 0) == 0 || line.rfind("session_end_of_data", 0) == 0) {
        calls.push_back(line);
      }
    }
    return calls;
  }

  // The lines at `level` other than the scripted engine's own.
  std::vector<TraceLine> LinesAt(std::uint32_t level) const {
    std::vector<TraceLine> lines;
    for (const TraceLine& line : tracer_.Lines()) {
      if (line.level == level && line.text.rfind("scripted engine", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  RecordingTracer tracer_;
  std::shared_ptr<tn::engines::TcxEngine> engine_;
  std::int32_t objectsBefore_ = 0;
};

}  // namespace rzk::test::content

#endif  // RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_
