// tn::engines::TcxSession: one engine session handle and a share of its
// engine; forwards the session's events to one listener.
//
//   tn::engines::TcxSession session(engine);        // opens over every database
//   session.SetOption(TCX_OPTION_RESEARCH_LEVEL, 1);
//   session.Start(&verdictBuilder);
//   session.CheckUrl("http://example.com/");        // events reach the listener
//
// Ownership: a member of its owner, neither copied nor moved (the engine
// holds its address as the event context). Destruction closes the session
// (when it holds the last share of the handle) before it drops the engine
// share. The listener is not owned and must outlive the session's calls.
//
// Thread safety: none; the owner serialises every call. Events arrive on the
// thread inside the call that produced them.
//
// Exceptions: a result outside those accepted throws
// oru::CheckFailedException with the source "tcx_session" (or "tcx_engine"
// for the opening) and the check's line; the engine's own exceptions pass.

#ifndef RZK_SERVICE_TCX_SESSION_H_
#define RZK_SERVICE_TCX_SESSION_H_

#include <cstdint>
#include <memory>

#include "engine/tcx.h"
#include "runtime/object/non_copyable.h"
#include "service/tcx_engine.h"

namespace tn::engines {

class TcxSession : public oru::NonCopyable {
 public:
  class IEventsListener {
   public:
    // Answers what the engine receives from the event callback.
    virtual int OnEvent(std::uint32_t eventType, const tcx_event* event) = 0;

   protected:
    ~IEventsListener() = default;
  };

  // Opens the session through engine->OpenSession (check tcx_engine 130).
  explicit TcxSession(std::shared_ptr<TcxEngine> engine);
  ~TcxSession();

  // tcx_session_set_option; check line 51.
  void SetOption(int optionId, int value);
  // Stores the listener, then starts the session with OnEngineEvent and this
  // session as context; accepts 0, 1 and 9 (check line 24).
  void Start(IEventsListener* listener);
  // tcx_session_check_url; accepts 0 (check line 53).
  void CheckUrl(const char* url);
  // tcx_session_check_url_with_data: true for 0, false for 9 (the content
  // is not wanted); check line 32.
  bool CheckUrlWithData(const char* url, const void* data, std::uint32_t length);
  // tcx_session_append_data: true for 0, false for 9; check line 40.
  bool AppendData(const void* data, std::uint32_t length);
  // tcx_session_end_of_data without data; accepts 0 and 9 (check line 47).
  void EndOfData();

  // The event callback of every session: the listener's answer, unchanged.
  static int OnEngineEvent(void* context, std::uint32_t eventType, tcx_event* event);

  tcx_session* handle() const noexcept { return session_.get(); }
  const std::shared_ptr<TcxEngine>& engine() const noexcept { return engine_; }

 private:
  std::shared_ptr<TcxEngine> engine_;
  std::shared_ptr<tcx_session> session_;
  IEventsListener* listener_ = nullptr;
};

}  // namespace tn::engines

#endif  // RZK_SERVICE_TCX_SESSION_H_
