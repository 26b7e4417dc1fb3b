// A fixture for content sessions over the scripted engine: an engine with
// no databases, a recording tracer, helpers to feed chunks and read the
// session calls; teardown checks that every session, engine handle, module
// object and tracer reference is back.

#ifndef RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_
#define RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/string/basic_string.h"
#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "service/inner_object_creation.h"
#include "service/verdict.h"
#include "tests/service/adapters/scripted_engine/engine_fixture.h"
#include "tests/service/adapters/scripted_engine/scripted_engine.h"
#include "tests/support/host/recording_tracer.h"
#include "tests/support/host/verdict_summary.h"

namespace rzk::test::content {

namespace svc = tn::web_content_categorizer_engine;

class SessionFixture : public ScriptedEngineFixture {
 protected:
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
    return VerdictSummary(verdict);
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
};

}  // namespace rzk::test::content

#endif  // RZK_TESTS_SERVICE_CONTENT_SESSION_FIXTURE_H_
