// A response categorized through a content session of the service made over
// the sample storage: the sample scripts find the database's keywords in the
// page, through the host's text services.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "service/content_session_factory.h"
#include "service/web_content_categorizer.h"
#include "tests/service/host/service_fixture.h"

namespace {

namespace svc = tn::web_content_categorizer_engine;
using rzk::host::Ref;
using rzk::host::testing::ServiceFixture;

// Drives one response through the service as a host would and compares the outcome as a line of
// JSON. Categorize gets the session factory from the service, creates a session, appends the body
// piece by piece until it ends or the session wants no more, then signals the end and reads the
// verdict. A failed creation, append, end or verdict call returns a failure line instead, so the
// comparison in the test shows which result came back. The cases run one after another on a single
// service and differ in URL, type, charset and chunk size.
class ContentSessionTest : public ServiceFixture {
 protected:
  // The verdict line of a response with `type` and `body`, fed in chunks of
  // `chunk` bytes.
  std::string Categorize(oru::IObject* service, const std::string& url, const std::string& type,
                         const std::string& body, size_t chunk) {
    Ref<svc::IWebContentCategorizer> face;
    EXPECT_EQ(Ref<svc::IWebContentCategorizer>::Query(service, &face), 0u);
    Ref<svc::IContentSessionFactory> factory;
    EXPECT_EQ(face->GetContentSessionFactory(factory.Out()), 0u);
    svc::HttpResponseInfo response;
    response.url.assign(url.data(), url.size());
    response.contentType.assign(type.data(), type.size());
    response.contentLength = static_cast<std::uint32_t>(body.size());
    const svc::ContentSessionOptions options;
    Ref<svc::IContentSession> session;
    const oru::result_t created =
        factory->CreateResponseContentSession(&response, &options, session.Out());
    if (created != 0) return rzk::host::FailureLine(url, created);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    // The last piece is cut to what remains: the 124-byte page in chunks of 50 goes as 0-50,
    // 50-100 and 100-124. An empty body appends nothing and goes straight to EndOfData.
    for (size_t at = 0; at < body.size(); at += chunk) {
      const size_t end = std::min(body.size(), at + chunk);
      const svc::ContentChunk piece{bytes + at, bytes + end};
      bool wantMore = true;
      const oru::result_t result = session->AppendContent(&piece, &wantMore);
      if (result != 0) return rzk::host::FailureLine(url, result);
      // Leaves only the loop. EndOfData and GetVerdict still follow, so a session that stops early
      // gives its verdict in the same way.
      if (!wantMore) break;
    }
    if (const oru::result_t result = session->EndOfData(); result != 0) {
      return rzk::host::FailureLine(url, result);
    }
    svc::Verdict verdict;
    if (const oru::result_t result = session->GetVerdict(&verdict); result != 0) {
      return rzk::host::FailureLine(url, result);
    }
    return rzk::host::VerdictJson(url, verdict);
  }
};

TEST_F(ContentSessionTest, KeywordsOfThePage) {
  rzk::host::FolderDataStorage& storage = host_.AddStorage(RZK_SAMPLE_STORAGE);
  Ref<oru::IObject> service;
  ASSERT_EQ(Create(&storage, &service), 0u);
  // Holds the keyword three times, once capitalised. The single roulette adds no category to the
  // expected result.
  const std::string page =
      "<html><head><title>Win</title></head><body><p>Jackpot! The jackpot of the "
      "week: our jackpot, and roulette.</p></body></html>";
  // The same page in windows-1251, Cyrillic words around the keywords.
  const std::string cyrillic =
      "<html><head><meta charset=\"windows-1251\"></head><body>\xC4\xE6\xE5\xEA\xEF\xEE\xF2 "
      "jackpot \xE8 jackpot, jackpot!</body></html>";
  const std::string heuristic11 = "[{\"category\":11,\"kind\":2,\"kindName\":\"heuristic\"}]";
  // The body is a pointer because several cases share one page; both strings outlive the table.
  struct Case {
    const char* name;
    std::string url;
    std::string type;
    const std::string* body;
    size_t chunk;
    std::string conclusive;
  };
  // Chunks of 7 bytes split keywords across appends and must still give the one-chunk result. In
  // the casino case category 11 appears twice, once for the URL's database match and once for the
  // page, since entries differ by kind as well as by category. The stylesheet case feeds the same
  // page and expects an empty list.
  const Case cases[] = {
      {"one chunk", "http://blog.example/", "text/html", &page, page.size(), heuristic11},
      {"small chunks", "http://blog.example/", "text/html", &page, 7, heuristic11},
      {"database and page", "http://casino.example/", "text/html", &page, 50,
       "[{\"category\":11,\"kind\":1,\"kindName\":\"database\"},"
       "{\"category\":11,\"kind\":2,\"kindName\":\"heuristic\"}]"},
      {"windows-1251", "http://blog.example/ru", "text/html; charset=windows-1251", &cyrillic,
       cyrillic.size(), heuristic11},
      {"ignored content type", "http://blog.example/s.css", "text/css", &page, 50, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole line is compared, so each case also requires that the page is not whitelisted and
    // has no possible categories.
    EXPECT_EQ(Categorize(service.get(), c.url, c.type, *c.body, c.chunk),
              "{\"url\":\"" + c.url + "\",\"whitelisted\":false,\"conclusive\":" + c.conclusive +
                  ",\"possible\":[]}");
  }
  // The pages went through converters of the host.
  EXPECT_GE(host_.textServices().factory().plan().Calls(), 1u);
}

}  // namespace
