/*
 * Runs one engine session per HTTP response. The constructor sets the options, starts the session
 * and has the URL checked, which decides whether content is taken at all. Body chunks then pass
 * through the sniffer to the engine, whose reports collect in the verdict builder, and a verdict
 * can be asked for at any point. The three interface methods share one pattern: lock inside the
 * try block, unlock before an exception is turned into a result code.
 */
#include "service/content_session_impl.h"

#include <cstdint>
#include <utility>

#include "engine/tcx.h"
#include "runtime/boundary/manage_current_exception.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "runtime/trace/trace_stream.h"
#include "service/content_session_chunk.h"
#include "service/content_session_header.h"
#include "service/inner_object_creation.h"
#include "service/masked_url.h"
#include "service/verdict_builder.h"

namespace tn::web_content_categorizer_engine {
IContentSession* NewContentSession(oru::ITracer* tracer, const HttpResponseInfo& response,
                                   const ContentSessionOptions& options,
                                   std::shared_ptr<tn::engines::TcxEngine> engine) {
  return oru::detail::ObjectImpl<ContentSession>::Create(tracer, response, options,
                                                         std::move(engine));
}

// Values outside the range fall back to 3 instead of being clamped: 0, 5 and -1 all give 3.
std::int32_t ContentSession::ResearchLevel(std::int8_t requested) noexcept {
  return requested >= 1 && requested <= 4 ? requested : 3;
}

ContentSession::ContentSession(oru::ITracer* tracer, const HttpResponseInfo& response,
                               const ContentSessionOptions& options,
                               std::shared_ptr<tn::engines::TcxEngine> engine)
    : oru::TracerProvider(tracer), m_url(response.url), m_session(std::move(engine)) {
  const std::int32_t level = ResearchLevel(options.researchLevel);
  m_session.SetOption(TCX_OPTION_RESEARCH_LEVEL, level);
  m_session.SetOption(TCX_OPTION_ASAP_CATEGORIZATION, options.asapCategorization);
  m_session.SetOption(TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_CAT);
  // The engine session is given the builder's address, so the builder must outlive it. Declaring
  // m_verdictBuilder before m_session ensures this, as members are destroyed in reverse order.
  m_session.Start(&m_verdictBuilder);
  const oru::string_t header = BuildResponseHeader(response.contentType, response.contentLength);
  const bool wanted = m_session.CheckUrlWithData(m_url.c_str(), header.data(),
                                                 static_cast<std::uint32_t>(header.size()));
  // At level 1 the engine checks the URL only and takes no content after it.
  m_active = wanted && level != 1;
}

// Members go in reverse order: the sniffer's buffer, the engine session, the
// builder's lists, the mutex, the URL, then the tracer (base).
ContentSession::~ContentSession() = default;

// The loop body runs before the size is tested, so an empty chunk still makes one AppendData call
// with length 0.
bool ContentSession::PassToEngine(const std::uint8_t* data, std::uint64_t size) {
  do {
    // Buffered bytes can lift a chunk over the 32-bit limit: 4095 held back plus a chunk of
    // 4294967295 go out as pieces of 4294967295 and 4095.
    const std::uint64_t piece = size < kMaxContentChunk ? size : kMaxContentChunk;
    if (!m_session.AppendData(data, static_cast<std::uint32_t>(piece))) return false;
    data += piece;
    size -= piece;
  } while (size != 0);
  return true;
}

oru::result_t ContentSession::AppendContent(const ContentChunk* chunk, bool* wantMore) noexcept {
  if (chunk == nullptr || wantMore == nullptr || !IsValidContentChunk(*chunk)) {
    return oru::kErrorInvalidArgument;
  }
  // Locking is deferred into the try block because lock() can throw, and an exception leaving a
  // noexcept method would end the process.
  std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
  try {
    lock.lock();
    if (!m_active) {
      *wantMore = false;
      return oru::kResultOk;
    }
    // A copy, since the sniffer may point it at its own buffer while the caller's chunk is const.
    ContentChunk passed = *chunk;
    m_sniffer.Sniff(&passed, wantMore);
    // While sniffing, Sniff has already set `*wantMore`. The default case is HTML found, both on
    // the call that finds it and on every later one.
    switch (m_sniffer.state()) {
      case ContentSniffer::kSniffing:
        return oru::kResultOk;
      case ContentSniffer::kGivenUp:
        *wantMore = false;
        return oru::kResultOk;
      default:
        break;
    }
    // Cleared before the engine gets the data, so that what it reports during this append is kept.
    m_verdictBuilder.ClearPossibleCategories();
    const std::uint64_t size = static_cast<std::uint64_t>(passed.end - passed.begin);
    *wantMore = PassToEngine(passed.begin, size);
    // A whitelisted response needs no more content, even if the engine would take it.
    if (m_verdictBuilder.IsWhitelisted()) *wantMore = false;
    return oru::kResultOk;
  } catch (...) {
    // unlock() throws when the lock is not held, which is the case if lock() itself failed.
    if (lock.owns_lock()) lock.unlock();
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

oru::result_t ContentSession::EndOfData() noexcept {
  std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
  try {
    lock.lock();
    // Bytes the sniffer still holds back are not handed over here; the engine is only told that
    // the input has ended.
    if (m_active) {
      m_verdictBuilder.ClearPossibleCategories();
      m_session.EndOfData();
    }
    return oru::kResultOk;
  } catch (...) {
    if (lock.owns_lock()) lock.unlock();
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

oru::result_t ContentSession::GetVerdict(Verdict* verdict) noexcept {
  if (verdict == nullptr) return oru::kErrorInvalidArgument;
  std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
  try {
    lock.lock();
    *verdict = m_verdictBuilder.BuildVerdict();
    oru::TraceRecord record;
    // The text is put together only if a trace record opens, and the URL goes through
    // WriteMaskedUrl rather than being written as it is.
    if (oru::OpenTraceRecord(&record, GetTracer(), oru::kTraceLevelProgress) != nullptr) {
      oru::TraceStream stream(&record);
      stream.WriteString("ContentSession: Verdict for URL [");
      WriteMaskedUrl(stream, m_url.data(), m_url.size());
      stream.WriteString("]: ");
      WriteVerdict(stream, *verdict);
      stream.Flush();
    }
    return oru::kResultOk;
  } catch (...) {
    if (lock.owns_lock()) lock.unlock();
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

}  // namespace tn::web_content_categorizer_engine
