// The feeding calls and the session state machine (states in
// engine/session/session_state.h). Each call becomes one strategy process
// call; a URL with data becomes two.

#include "engine/session/session_record.h"
#include "engine/session/session_state.h"
#include "engine/strategy/analysis_strategy.h"
#include "engine/tcx.h"

using namespace tarnex::tcx;

namespace {

// strategy and results stay null until a start, so this guards the dereferences in CheckUrl and
// Process.
bool Ready(const tcx_session* session) {
  return session->started && session->strategy != nullptr && session->results != nullptr;
}

// States 0 and 4 refuse content: after a checked URL or the last chunk, it is turned away with
// TCX_FALSE until tcx_session_check_url_with_data opens the session again.
bool Feedable(std::uint32_t state) {
  return state == kStateReady || state == kStateFirstChunk || state == kStateNextChunks;
}

bool Advances(TCX_ERROR result) { return result == TCX_OK || result == TCX_NO_DATA; }

// 0 and 1 read as success in the URL-with-data and append calls.
TCX_ERROR Folded(TCX_ERROR result) { return result > TCX_FALSE ? result : TCX_ERROR(TCX_OK); }

// kind is 0 for a URL and 1 for content.
TCX_ERROR Process(tcx_session* session, const char* url, int kind, const void* data,
                  std::uint32_t length, int phase) {
  return session->strategy->process(url, kind, data, length, phase, &session->verdict,
                                    session->results);
}

// The state is closed before the strategy runs, so content is refused whatever the check answers,
// unless the caller then sets an open state.
TCX_ERROR CheckUrl(tcx_session* session, const char* url) {
  session->results->clear();
  session->state = kStateUrlChecked;
  return Process(session, url, 0, nullptr, 0, CHUNK_NONE);
}

}  // namespace

extern "C" {

TCX_ERROR tcx_session_check_url(tcx_session* session, const char* url) {
  if (session == nullptr || url == nullptr) return TCX_INVALID_ARG;
  if (!Ready(session)) return TCX_FALSE;
  return CheckUrl(session, url);
}

TCX_ERROR tcx_session_check_url_with_data(tcx_session* session, const char* url,
                                          const void* data, std::uint32_t length) {
  if (session == nullptr) return TCX_INVALID_ARG;
  if (!Ready(session)) return TCX_FALSE;
  const bool noData = data == nullptr && length == 0;
  TCX_ERROR urlResult = TCX_FALSE;
  if (url != nullptr) {
    urlResult = CheckUrl(session, url);
    // A URL alone opens the session for chunks whatever the check said; of its results only
    // TCX_NO_DATA shows through.
    if (noData) {
      session->state = kStateReady;
      return urlResult == TCX_NO_DATA ? TCX_NO_DATA : TCX_OK;
    }
    // With these two answers the data is not processed and the state stays kStateUrlChecked; after
    // TCX_FALSE, for example, the content still goes to the strategy.
    if (urlResult == TCX_OK || urlResult == TCX_NO_DATA) return urlResult;
  } else if (noData) {
    session->state = kStateReady;
    return TCX_OK;
  }
  // Half a pair, such as a null pointer with length 5, is not noData but is not processed either;
  // the URL's result is then the answer.
  TCX_ERROR result = urlResult;
  if (data != nullptr && length != 0) {
    result = Process(session, url, 1, data, length, CHUNK_FIRST);
    session->state = kStateFirstChunk;
  } else {
    session->state = kStateReady;
  }
  return Folded(result);
}

TCX_ERROR tcx_session_append_data(tcx_session* session, const void* data, std::uint32_t length) {
  if (session == nullptr) return TCX_INVALID_ARG;
  if (data == nullptr && length == 0) return TCX_OK;
  if (!Ready(session) || !Feedable(session->state)) return TCX_FALSE;
  if (data == nullptr || length == 0) return TCX_OK;
  TCX_ERROR result;
  if (session->state == kStateReady) {
    result = Process(session, nullptr, 1, data, length, CHUNK_FIRST);
    session->state = kStateFirstChunk;
  } else {
    result = Process(session, nullptr, 1, data, length, CHUNK_NEXT);
    // A failed later chunk leaves the state alone, so the next one still goes out as CHUNK_NEXT.
    if (Advances(result)) session->state = kStateNextChunks;
  }
  return Folded(result);
}

TCX_ERROR tcx_session_end_of_data(tcx_session* session, const void* data, std::uint32_t length) {
  if (session == nullptr) return TCX_INVALID_ARG;
  if (!Ready(session) || !Feedable(session->state)) return TCX_FALSE;
  if (data == nullptr) length = 0;  // no bytes behind a null pointer
  // Called even with no bytes, so that the strategy still gets its CHUNK_LAST.
  const TCX_ERROR result = Process(session, nullptr, 1, data, length, CHUNK_LAST);
  if (Advances(result)) session->state = kStateEndOfData;
  // An end without data answers TCX_OK whatever the strategy said; a failure shows only in the
  // state, which then stays open for another end.
  if (data == nullptr && length == 0) return TCX_OK;
  return result;
}

}  // extern "C"
