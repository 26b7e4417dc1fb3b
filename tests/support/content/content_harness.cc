/*
 * Sets up an engine with two databases and runs content sessions on it, turning a response into
 * the categories reported for it. The ContentHarness constructor creates the engine, hands it the
 * text services, starts it and loads both databases; ok_ turns true only when every step
 * succeeded, and OpenSession gives null without it. Categorize then opens a session, passes the
 * response through FeedResponse, closes the session and reads the events its recorder kept. The
 * image builders above supply the database contents.
 */
#include "tests/support/content/content_harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/keyword_section.h"
#include "tests/support/engine/event_recorder.h"
#include "tests/support/scripts/script_image.h"

namespace rzk::test {
namespace {

// The new database is stored in *out before the image is looked at, so after a failed load the
// caller still holds it and must destroy it; here the harness destructor does.
TCX_ERROR LoadWhole(tcx_engine* engine, int kind, const std::string& image, tcx_db** out) {
  const TCX_ERROR created = tcx_db_create(engine, kind, out);
  if (created != TCX_OK) return created;
  if (image.empty()) return TCX_FAILED;
  return tcx_db_load(*out, image.data(), image.size(), true);
}

}  // namespace

std::string ContentTestImage() {
  ImageWriter writer;
  // Each set takes one length byte and two bytes per pair, so these four one-pair sets start at 0,
  // 3, 6 and 9, and those offsets are the links passed on below.
  const uint16_t blackSet = writer.AddSet({{5, 100}});
  const uint16_t casinoRuSet = writer.AddSet({{21, 97}});
  const uint16_t pokerRuSet = writer.AddSet({{22, 96}});
  const uint16_t casinoSet = writer.AddSet({{9, 96}});
  writer.AddBlackHash("black.example", blackSet);
  AddKeyword(writer, "казино", casinoRuSet);
  AddKeyword(writer, "покер*", pokerRuSet);
  AddKeyword(writer, "casino", casinoSet);
  return writer.Build();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string TestScriptsImage(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  // With an error code passed in, a directory that cannot be opened gives an empty loop instead of
  // an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".lua") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the script order the same on every
  // machine.
  std::sort(files.begin(), files.end());
  rzk::test::ScriptImageWriter writer;
  for (const auto& file : files) writer.Script(ReadFileBytes(file.string()));
  return writer.Image();
}

FeedResults FeedResponse(tcx_session* session, const char* url, std::string_view header,
                         std::string_view body, const std::vector<std::size_t>& cuts) {
  FeedResults results;
  results.header = tcx_session_check_url_with_data(session, url, header.data(),
                                                   static_cast<std::uint32_t>(header.size()));
  // After TCX_NO_DATA the body is withheld and appends stays empty, but the end of data is still
  // sent below.
  if (results.header != TCX_NO_DATA) {
    std::vector<std::size_t> bounds = cuts;
    // The body's end is added as a last bound, so the tail is sent even when cuts is empty.
    bounds.push_back(body.size());
    std::sort(bounds.begin(), bounds.end());
    std::size_t begin = 0;
    for (std::size_t bound : bounds) {
      const std::size_t end = std::min(bound, body.size());
      // Repeated and too large cuts end here. A 10-byte body with cuts 4, 4 and 50 has bounds 4,
      // 4, 10, 50 and is sent as bytes 0-3 and 4-9.
      if (end <= begin) continue;
      results.appends.push_back(tcx_session_append_data(session, body.data() + begin,
                                                        static_cast<std::uint32_t>(end - begin)));
      begin = end;
    }
  }
  results.end = tcx_session_end_of_data(session, nullptr, 0);
  return results;
}

ContentHarness::ContentHarness(const std::string& scriptImage, ml::SharedTracer tracer) {
  if (tcx_engine_create(tracer, &engine_) != TCX_OK) {
    engine_ = nullptr;
    return;
  }
  if (tcx_engine_set_icu_facade(engine_, &caseMap_, &detector_, &converters_) != TCX_OK ||
      tcx_engine_start(engine_) != TCX_OK) {
    // ok_ is still false here, and the engine stays set so that the destructor releases it.
    return;
  }
  const TCX_ERROR urls = LoadWhole(engine_, TCX_DB_LEGACY, ContentTestImage(), &urlDb_);
  // Loaded even if the first database failed; ok_ needs both.
  const TCX_ERROR scripts = LoadWhole(engine_, TCX_DB_SCRIPTS, scriptImage, &scriptDb_);
  ok_ = urls == TCX_OK && scripts == TCX_OK;
}

// Databases go before the engine they were created on. The text services are members, so they are
// destroyed only after this body has run. Null checks cover a constructor that stopped early.
ContentHarness::~ContentHarness() {
  if (scriptDb_ != nullptr) tcx_db_destroy(scriptDb_);
  if (urlDb_ != nullptr) tcx_db_destroy(urlDb_);
  if (engine_ != nullptr) tcx_engine_destroy(engine_);
}

tcx_session* ContentHarness::OpenSession(tcx_session_event_callback callback, void* context,
                                         int researchLevel, int asap) {
  if (!ok_) return nullptr;
  tcx_session* session = nullptr;
  tcx_db* dbs[] = {urlDb_, scriptDb_};
  if (tcx_session_open(engine_, dbs, 2, &session) != TCX_OK) return nullptr;
  tcx_session_set_option(session, TCX_OPTION_RESEARCH_LEVEL, researchLevel);
  tcx_session_set_option(session, TCX_OPTION_ASAP_CATEGORIZATION, asap);
  tcx_session_set_option(session, TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
  if (tcx_session_start(session, callback, context) != TCX_OK) {
    // A session that opened but did not start is closed here, since the caller gets only null and
    // could not close it.
    tcx_session_close(session);
    return nullptr;
  }
  return session;
}

ResponseCategories ContentHarness::Categorize(const char* url, std::string_view header,
                                              std::string_view body,
                                              const std::vector<std::size_t>& cuts,
                                              int researchLevel, int asap) {
  ResponseCategories categories;
  rzk::test::EventRecorder recorder;
  tcx_session* session =
      OpenSession(&rzk::test::EventRecorder::Callback, &recorder, researchLevel, asap);
  if (session == nullptr) return categories;
  categories.opened = true;
  categories.results = FeedResponse(session, url, header, body, cuts);
  // The session was given the recorder's address as callback context, so it is closed while the
  // recorder is still in scope.
  tcx_session_close(session);
  categories.events = recorder.Described();
  return categories;
}

}  // namespace rzk::test
