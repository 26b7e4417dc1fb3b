// tn::web_content_categorizer_engine::ContentSession: categorizes one HTTP
// response with one engine session of the content strategy.
//
//   IContentSession* session = NewContentSession(tracer, response, options, engine);
//   session->AppendContent(&chunk, &wantMore);   // as long as wantMore holds
//   session->EndOfData();
//   session->GetVerdict(&verdict);
//
// The construction announces the response to the engine with a made-up
// header (BuildResponseHeader). The body is held back by a ContentSniffer
// until its first 4096 bytes show HTML; then the buffered bytes go to the
// engine in one piece and every later chunk as it comes. A body without
// HTML there is not analysed. The verdict comes from the engine's events
// (VerdictBuilder).
//
// The session is active when the engine wants content after the URL check:
// not when it answered TCX_NO_DATA, and not at research level 1, where the
// engine analyses the URL only. An inactive session never calls its engine
// session again; its verdict is what the URL check reported.
//
// Faces: IContentSession (ids 0 and 0x4e3c80be).
// Ownership: holds the tracer and its engine session, which holds a share
// of the engine, so the engine and its databases outlive the service that
// made the session for as long as the session lives.
// Thread safety: every call runs under the session's own recursive mutex;
// different sessions run in parallel on one engine.
// Exceptions: the methods answer result codes and never throw; the
// constructor throws (tcx_engine 130, tcx_session 51, 24 and 32 checks,
// std::bad_alloc).

#ifndef RZK_SERVICE_CONTENT_SESSION_IMPL_H_
#define RZK_SERVICE_CONTENT_SESSION_IMPL_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "runtime/host/tracer.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "runtime/string/basic_string.h"
#include "service/content_session.h"
#include "service/content_session_factory.h"
#include "service/content_session_sniffer.h"
#include "service/tcx_engine.h"
#include "service/tcx_session.h"
#include "service/verdict.h"
#include "service/verdict_builder.h"

namespace tn::web_content_categorizer_engine {

class ContentSession : public oru::object::Ifaces<IContentSession>, public oru::TracerProvider {
 public:
  // The research level the engine session runs at: `requested` when it is
  // 1 to 4, else 3.
  static std::int32_t ResearchLevel(std::int8_t requested) noexcept;

  ContentSession(oru::ITracer* tracer, const HttpResponseInfo& response,
                 const ContentSessionOptions& options,
                 std::shared_ptr<tn::engines::TcxEngine> engine);
  ~ContentSession();

  // A null chunk or wantMore, a chunk whose end precedes its begin or that
  // has a null begin and a length, and a chunk of 4 GiB or more (beyond the
  // engine's 32-bit length) answer 0x80000046.
  oru::result_t AppendContent(const ContentChunk* chunk, bool* wantMore) noexcept override;
  // Ends the engine session's input when active; not guarded against
  // repetition (the engine answers a repeated end).
  oru::result_t EndOfData() noexcept override;
  // Replaces the contents of `*verdict` (not null) with the verdict so far;
  // on failure `*verdict` stays as it was.
  oru::result_t GetVerdict(Verdict* verdict) noexcept override;

  bool active() const noexcept { return m_active; }

 private:
  // AppendData of `size` bytes, in pieces the engine's 32-bit length can
  // carry; false as soon as the engine wants no more.
  bool PassToEngine(const std::uint8_t* data, std::uint64_t size);

  oru::string_t m_url;
  std::recursive_mutex m_mutex;
  VerdictBuilder m_verdictBuilder;    // m_mutex
  tn::engines::TcxSession m_session;  // m_mutex
  bool m_active = false;              // set once by the constructor
  ContentSniffer m_sniffer;           // m_mutex
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_IMPL_H_
