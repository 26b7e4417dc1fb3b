// DummyContentSession, and the sessions a categorizer service hands out by
// content type, over the scripted engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "service/inner_object_creation.h"
#include "service/web_content_categorizer_impl.h"
#include "tests/service/adapters/scripted_engine/service_fixture.h"
#include "tests/service/content/session_fixture.h"
#include "tests/support/host/counting_allocator.h"
#include "tests/support/host/recording_tracer.h"

namespace rzk::test::content {
namespace {

// Exercises the session that analyses nothing, first on its own and then beside the engine
// sessions that the service creates for other content types. The direct tests call it through
// IContentSession and watch the tracer lines, the reference counts and the allocator. The service
// tests read the scripted engine's journal to see whether a creation reached the engine. That
// journal is shared state, so the loops clear it before each creation. Sessions are raw pointers
// here, and each test releases its own before the final counts are checked.
std::vector<std::string> DetailLines(const RecordingTracer& tracer) {
  std::vector<std::string> lines;
  for (const TraceLine& line : tracer.Lines()) {
    if (line.level == 800) lines.push_back(line.text);
  }
  return lines;
}

TEST(DummyContentSessionTest, WantsNothingAndTracesEveryCall) {
  RecordingTracer tracer;
  svc::IContentSession* session = svc::NewDummyContentSession(&tracer);
  // One reference is the test's own and the other is held by the session; the count returns to 1
  // after the last Release.
  EXPECT_EQ(tracer.RefCount(), 2u);
  const std::string body = "<html><body>";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  const svc::ContentChunk chunk{bytes, bytes + body.size()};
  // Starts as the opposite of the expected answer, so the check proves that the call wrote false.
  bool wantMore = true;
  EXPECT_EQ(session->AppendContent(&chunk, &wantMore), 0u);
  EXPECT_FALSE(wantMore);
  EXPECT_EQ(session->EndOfData(), 0u);
  svc::Verdict verdict;
  EXPECT_EQ(session->GetVerdict(&verdict), 0u);
  EXPECT_EQ(VerdictSummary(verdict), "- { } { }");
  // Creation traces one line and each of the three calls adds one, in call order. The comparison
  // is made before the QueryInterface calls below.
  EXPECT_EQ(DetailLines(tracer), (std::vector<std::string>{"DummyContentSession", "AppendContent",
                                                           "EndOfData", "GetVerdict"}));
  void* face = nullptr;
  ASSERT_EQ(session->QueryInterface(0x4e3c80be, &face), 0u);
  EXPECT_EQ(face, session);
  // Gives back the reference that the successful query added. The refused query on the next line
  // adds none, which is why the Release after it reaches 0.
  session->Release();
  EXPECT_EQ(session->QueryInterface(0x41e43d60, &face), oru::kErrorInterfaceNotSupported);
  EXPECT_EQ(session->Release(), 0u);
  EXPECT_EQ(tracer.RefCount(), 1u);
}

TEST(DummyContentSessionTest, GetVerdictEmptiesAVerdictThatHeldCategories) {
  CountingAllocator allocator;
  RecordingTracer tracer;
  svc::IContentSession* session = svc::NewDummyContentSession(&tracer);
  svc::Verdict verdict;
  verdict.whitelisted = 1;
  // Both lists draw on the counting allocator, so the storage and the references they hold can be
  // checked after GetVerdict.
  verdict.conclusiveCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.conclusiveCategories.push_back({11, 2});
  verdict.possibleCategories = oru::vector_t<svc::VerdictCategory>(&allocator);
  verdict.possibleCategories.push_back({12, 1});
  EXPECT_EQ(session->GetVerdict(&verdict), 0u);
  EXPECT_EQ(VerdictSummary(verdict), "- { } { }");
  // Clearing the elements would not be enough: the list must also have let go of its allocator,
  // leaving no live block and only the test's own reference.
  EXPECT_EQ(verdict.conclusiveCategories.allocator(), nullptr);
  EXPECT_EQ(allocator.LiveBlocks(), 0u);
  EXPECT_EQ(allocator.RefCount(), 1u) << "the lists' allocator objects are released";
  EXPECT_EQ(session->GetVerdict(nullptr), oru::kErrorInvalidArgument);
  session->Release();
}

TEST(DummyContentSessionTest, ChecksTheHostsChunkLikeAContentSession) {
  svc::IContentSession* session = svc::NewDummyContentSession(nullptr);
  // An invented address, good only for pointer comparison and length arithmetic; the checks must
  // finish without reading from it.
  const auto* base = reinterpret_cast<const std::uint8_t*>(0x10000);
  // In order: an end before the start, a null start with a non-null end, and a length of 2^32, one
  // more than the largest length accepted below.
  const svc::ContentChunk bad[] = {{base + 1, base}, {nullptr, base}, {base, base + (1ull << 32)}};
  for (const svc::ContentChunk& chunk : bad) {
    bool wantMore = true;
    EXPECT_EQ(session->AppendContent(&chunk, &wantMore), oru::kErrorInvalidArgument);
    // A rejected chunk leaves the caller's flag as it was, so wantMore has a meaning only after a
    // successful call.
    EXPECT_TRUE(wantMore);
  }
  bool wantMore = true;
  EXPECT_EQ(session->AppendContent(nullptr, &wantMore), oru::kErrorInvalidArgument);
  EXPECT_EQ(session->AppendContent(&bad[0], nullptr), oru::kErrorInvalidArgument);
  const svc::ContentChunk largest{base, base + 0xffffffffull};  // never read
  EXPECT_EQ(session->AppendContent(&largest, &wantMore), 0u);
  EXPECT_FALSE(wantMore);
  session->Release();
}

TEST(DummyContentSessionTest, WorksWithoutATracer) {
  svc::IContentSession* session = svc::NewDummyContentSession(nullptr);
  bool wantMore = true;
  // Two null pointers form a valid empty chunk, while a null start with a non-null end is refused.
  const svc::ContentChunk empty{nullptr, nullptr};
  EXPECT_EQ(session->AppendContent(&empty, &wantMore), 0u);
  EXPECT_FALSE(wantMore);
  session->Release();
}

class ServiceSessionsTest : public adapters::ServiceFixture {
 protected:
  using Service = oru::detail::ObjectImpl<svc::WebContentCategorizer>;

  // The URL, length and options are the same for each call, so a difference between two sessions
  // comes from the content type alone.
  oru::result_t Create(Service* service, const char* type, svc::IContentSession** session) {
    svc::HttpResponseInfo response;
    response.url = oru::string_t("http://example.com/page");
    response.contentType = oru::string_t(type);
    response.contentLength = 12;
    const svc::ContentSessionOptions options{3, 1};
    return service->CreateResponseContentSession(&response, &options, session);
  }
};

TEST_F(ServiceSessionsTest, AnIgnoredTypeGivesTheEmptyVerdictWithoutAnEngineSession) {
  Service* service = Service::Create(&locator_, Items({"url-db"}), Items({"scripts"}));
  // The second type shows that upper case and a trailing charset parameter do not keep a type from
  // being recognised as ignored.
  for (const char* type : {"application/json", "TEXT/CSS; charset=utf-8", "font/woff2"}) {
    scripted::Log().clear();
    svc::IContentSession* session = nullptr;
    ASSERT_EQ(Create(service, type, &session), 0u);
    // An empty journal means that no engine session was opened, started or closed for this type.
    EXPECT_EQ(Entries("session_"), scripted::Journal{}) << type;
    bool wantMore = true;
    const svc::ContentChunk empty{nullptr, nullptr};
    EXPECT_EQ(session->AppendContent(&empty, &wantMore), 0u);
    EXPECT_FALSE(wantMore);
    svc::Verdict verdict;
    // Put in beforehand so that the empty verdict has to come from GetVerdict clearing the list.
    verdict.conclusiveCategories.push_back({11, 1});
    EXPECT_EQ(session->GetVerdict(&verdict), 0u);
    EXPECT_EQ(VerdictSummary(verdict), "- { } { }");
    session->Release();
  }
  service->Release();
}

TEST_F(ServiceSessionsTest, AnalysedTypesGiveAnEngineSession) {
  Service* service = Service::Create(&locator_, Items({"url-db"}), Items({"scripts"}));
  // An empty content type is analysed too: a response is left out because its type is ignored, not
  // because the type is absent.
  for (const char* type : {"text/html", "", "application/rs"}) {
    scripted::Log().clear();
    svc::IContentSession* session = nullptr;
    ASSERT_EQ(Create(service, type, &session), 0u);
    const scripted::Journal opened = Entries("session_open");
    ASSERT_EQ(opened.size(), 1u) << type;
    // rfind with position 0 tests for a prefix; what follows the arrow is not compared.
    EXPECT_EQ(opened[0].rfind("session_open db2 db3 -> ", 0), 0u) << opened[0];
    bool wantMore = false;
    const std::string body = "<html>";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    const svc::ContentChunk chunk{bytes, bytes + body.size()};
    EXPECT_EQ(session->AppendContent(&chunk, &wantMore), 0u);
    EXPECT_TRUE(wantMore);
    EXPECT_EQ(Entries("session_append_data").size(), 1u);
    session->Release();
  }
  service->Release();
}

TEST_F(ServiceSessionsTest, AFailedSessionStartIsTheCreationsResult) {
  Service* service = Service::Create(&locator_, Items({"url-db"}), Items({"scripts"}));
  scripted::Plan("tcx_session_start", TCX_STORAGE_MISSING);
  // A marker that is never dereferenced. It must survive the failed creation, so a caller may not
  // release the pointer after an error.
  svc::IContentSession* session = reinterpret_cast<svc::IContentSession*>(0x1);
  EXPECT_EQ(Create(service, "text/html", &session), oru::kErrorExceptionHasNoResult);
  EXPECT_EQ(session, reinterpret_cast<svc::IContentSession*>(0x1));
  // The failure comes at the start step, so a session the engine had already opened must have been
  // closed again.
  EXPECT_EQ(scripted::LiveSessions(), 0);
  service->Release();
}

}  // namespace
}  // namespace rzk::test::content
