/*
 * Answers one URL at a time by running it through a private engine session and collecting what the
 * session reports. The constructor sets the session's options and starts it with the verdict
 * builder as listener. CategorizeUrl then clears the builder, hands the URL to the session and
 * builds the verdict from the events gathered during that call. The builder, the session and the
 * text buffer are shared between calls, so the mutex is held for the whole sequence.
 */
#include "service/url_categorizer_impl.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "engine/tcx.h"
#include "runtime/boundary/manage_current_exception.h"
#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "runtime/trace/trace_stream.h"
#include "service/inner_object_creation.h"
#include "service/masked_url.h"
#include "service/verdict_builder.h"

namespace tn::web_content_categorizer_engine {
IUrlCategorizer* NewUrlCategorizer(oru::ITracer* tracer,
                                   std::shared_ptr<tn::engines::TcxEngine> engine) {
  return oru::detail::ObjectImpl<UrlCategorizer>::Create(tracer, std::move(engine));
}

UrlCategorizer::UrlCategorizer(oru::ITracer* tracer, std::shared_ptr<tn::engines::TcxEngine> engine)
    : oru::TracerProvider(tracer), m_session(std::move(engine)) {
  // Both options are set before Start, which also hands the session a pointer to m_verdictBuilder,
  // so the builder must stay at the same address while the session runs.
  m_session.SetOption(TCX_OPTION_RESEARCH_LEVEL, 1);
  m_session.SetOption(TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_LEGACY);
  m_session.Start(&m_verdictBuilder);
}

UrlCategorizer::~UrlCategorizer() = default;

oru::result_t UrlCategorizer::CategorizeUrl(const UrlText* url, Verdict* verdict) noexcept {
  if (url == nullptr || verdict == nullptr || (url->data == nullptr && url->size != 0) ||
      url->size > std::numeric_limits<std::uint32_t>::max()) {
    return oru::kErrorInvalidArgument;
  }
  // Locking is deferred into the try block because lock() can throw, and this function is
  // noexcept.
  std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
  try {
    lock.lock();
    // Without this, categories of the previous URL would be reported for this one.
    m_verdictBuilder.Clear();
    // The engine reads a C string: the host's text need not end in NUL.
    m_url.assign(url->data, url->size);
    oru::TraceRecord record;
    if (oru::OpenTraceRecord(&record, GetTracer(), oru::kTraceLevelDetail) != nullptr) {
      oru::TraceStream stream(&record);
      stream.WriteString("UrlCategorizer: Checking URL [");
      WriteMaskedUrl(stream, url->data, url->size);
      stream.WriteString("]");
      stream.Flush();
    }
    m_session.CheckUrl(m_url.c_str());
    *verdict = m_verdictBuilder.BuildVerdict();
    if (oru::OpenTraceRecord(&record, GetTracer(), oru::kTraceLevelProgress) != nullptr) {
      oru::TraceStream stream(&record);
      stream.WriteString("UrlCategorizer: Verdict for URL [");
      WriteMaskedUrl(stream, url->data, url->size);
      stream.WriteString("]: ");
      WriteVerdict(stream, *verdict);
      stream.Flush();
    }
    return oru::kResultOk;
  } catch (...) {
    // The mutex is released before the failure is handled; the test covers the case where lock()
    // itself threw.
    if (lock.owns_lock()) lock.unlock();
    return oru::ManageCurrentException(GetTracer(), nullptr);
  }
}

}  // namespace tn::web_content_categorizer_engine
