// Writing one "DB Load: " diagnostic line.
//
// Nothing is formatted or allocated unless a sink is installed: the test of
// the sink comes first. Numbers are streamed in decimal; pass them as 32- or
// 64-bit integers (never as bytes, which would stream as characters).

#ifndef RZK_URL_DATABASE_LOAD_LOAD_MESSAGE_H_
#define RZK_URL_DATABASE_LOAD_LOAD_MESSAGE_H_

#include "url_database/errors.h"
#include "url_database/trace.h"

namespace um {
namespace db {

template <class... Pieces>
void WriteLoadMessage(TraceLevel level, const Pieces&... pieces) {
  if (!g_tracer.HasSink()) return;
  TraceStream line(g_tracer, level);
  (line << ... << pieces);
  line.Flush();
}

// A fault in the image: the Warning line, then db::Error BadData.
template <class... Pieces>
[[noreturn]] void FailBadData(const Pieces&... pieces) {
  WriteLoadMessage(Warning, pieces...);
  ThrowError(ErrorCode::BadData);
}

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_LOAD_LOAD_MESSAGE_H_