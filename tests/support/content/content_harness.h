// An engine set up for content sessions (strategy type 2) as the service
// sets it up, for the content tests, the content fuzz target and the content
// benchmark: ICU text services, a URL and keyword database (ContentTestImage)
// and a script database (the Lua test scripts, or any image), both loaded
// whole; sessions over both databases.
//
//   rzk::test::ContentHarness harness(TestScriptsImage(RZK_TEST_SCRIPTS_DIR));
//   rzk::test::ResponseCategories got = harness.Categorize(url, header, body, cuts);
//
// The harness owns the text services, which outlive the engine and the
// databases it destroys; sessions opened on it must be closed first.
// Thread safety: set up on one thread; sessions may then run on several.

#ifndef RZK_TESTS_SUPPORT_CONTENT_CONTENT_HARNESS_H_
#define RZK_TESTS_SUPPORT_CONTENT_CONTENT_HARNESS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tcx.h"
#include "tests/support/icu/tcx_icu_facades.h"

namespace rzk::test {

// The URL and keyword image of the content tests:
//   black.example       black hash, set {5/100}
//   "казино"            keyword, set {21/97}
//   "покер*"            keyword (a word beginning so), set {22/96}
//   "casino"            keyword, set {9/96}
std::string ContentTestImage();

// A script-database image of every *.lua file of dir (in name order), one
// script text each. Empty when dir holds none or cannot be read.
std::string TestScriptsImage(const std::string& dir);

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Results of one response fed through the C interface.
struct FeedResults {
  TCX_ERROR header = 0;            // tcx_session_check_url_with_data
  std::vector<TCX_ERROR> appends;  // tcx_session_append_data, per piece
  TCX_ERROR end = 0;               // tcx_session_end_of_data
};

// Feeds one response: the URL with the header, the body cut before each of
// the given positions (sorted, clamped, empty pieces skipped), then the end
// of data without data. Appends stop once the header answered 9.
FeedResults FeedResponse(tcx_session* session, const char* url, std::string_view header,
                         std::string_view body, const std::vector<std::size_t>& cuts);

// The categories one response was given: "category/weight/reason" of every
// event, in order.
struct ResponseCategories {
  bool opened = false;  // the session was opened and started
  FeedResults results;
  std::vector<std::string> events;
};

class ContentHarness {
 public:
  // scriptImage: the script database's image (loaded when not empty).
  explicit ContentHarness(const std::string& scriptImage,
                          ml::SharedTracer tracer = ml::SharedTracer());
  ~ContentHarness();
  ContentHarness(const ContentHarness&) = delete;
  ContentHarness& operator=(const ContentHarness&) = delete;

  // The engine was made and both databases loaded.
  bool ok() const { return ok_; }
  tcx_engine* engine() const { return engine_; }
  tcx_db* urlDb() const { return urlDb_; }
  tcx_db* scriptDb() const { return scriptDb_; }
  icu::TcxCaseMap& caseMap() { return caseMap_; }
  icu::TcxCharsetDetector& detector() { return detector_; }
  icu::TcxConverterFactory& converters() { return converters_; }

  // A started type-2 session over the URL and the script database; null
  // when it could not be opened or started.
  tcx_session* OpenSession(tcx_session_event_callback callback, void* context,
                           int researchLevel = TCX_RESEARCH_CONTENT_2, int asap = 1);

  // Opens a session, feeds the response and closes the session.
  ResponseCategories Categorize(const char* url, std::string_view header, std::string_view body,
                                const std::vector<std::size_t>& cuts = {},
                                int researchLevel = TCX_RESEARCH_CONTENT_2, int asap = 1);

 private:
  icu::TcxCaseMap caseMap_;
  icu::TcxCharsetDetector detector_;
  icu::TcxConverterFactory converters_;
  tcx_engine* engine_ = nullptr;
  tcx_db* urlDb_ = nullptr;
  tcx_db* scriptDb_ = nullptr;
  bool ok_ = false;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_CONTENT_CONTENT_HARNESS_H_
