/*
 * Wraps one engine session handle and turns the engine's result codes into exceptions or a
 * true/false answer. Start comes first, as it registers the callback that later calls report to.
 * Content for a URL goes in through CheckUrlWithData, then AppendData while more is wanted, then
 * EndOfData. Events come back through OnEngineEvent, which finds its session in the context
 * pointer.
 */
#include "service/tcx_session.h"

#include <utility>

#include "service/service_check.h"

namespace tn::engines {
namespace {

constexpr const char* kSource = "tcx_session";

}  // namespace

// The member engine_ opens the session, since the parameter is already moved from; this relies on
// engine_ being declared before session_.
TcxSession::TcxSession(std::shared_ptr<TcxEngine> engine)
    : engine_(std::move(engine)), session_(engine_->OpenSession()) {}

// Members go in reverse order: the session handle before the engine share.
TcxSession::~TcxSession() = default;

void TcxSession::SetOption(int optionId, int value) {
  service::Check(tcx_session_set_option(session_.get(), optionId, value) == TCX_OK, kSource, 51);
}

void TcxSession::Start(IEventsListener* listener) {
  // Set first: an event raised inside tcx_session_start would already go through listener_, which
  // OnEngineEvent dereferences.
  listener_ = listener;
  const TCX_ERROR result = tcx_session_start(session_.get(), &OnEngineEvent, this);
  service::Check(result == TCX_OK || result == TCX_FALSE || result == TCX_NO_DATA, kSource, 24);
}

void TcxSession::CheckUrl(const char* url) {
  service::Check(tcx_session_check_url(session_.get(), url) == TCX_OK, kSource, 53);
}

bool TcxSession::CheckUrlWithData(const char* url, const void* data, std::uint32_t length) {
  const TCX_ERROR result = tcx_session_check_url_with_data(session_.get(), url, data, length);
  service::Check(result == TCX_OK || result == TCX_NO_DATA, kSource, 32);
  return result == TCX_OK;
}

bool TcxSession::AppendData(const void* data, std::uint32_t length) {
  const TCX_ERROR result = tcx_session_append_data(session_.get(), data, length);
  service::Check(result == TCX_OK || result == TCX_NO_DATA, kSource, 40);
  return result == TCX_OK;
}

void TcxSession::EndOfData() {
  const TCX_ERROR result = tcx_session_end_of_data(session_.get(), nullptr, 0);
  service::Check(result == TCX_OK || result == TCX_NO_DATA, kSource, 47);
}

int TcxSession::OnEngineEvent(void* context, std::uint32_t eventType, tcx_event* event) {
  auto* session = static_cast<TcxSession*>(context);
  return session->listener_->OnEvent(eventType, event);
}

}  // namespace tn::engines
