// A session event callback for tests: reads each event's properties through
// tcx_event_get_property, as the host does, and keeps them in order.
//
//   EventRecorder events;
//   tcx_session_start(session, &EventRecorder::Callback, &events);
//
// Thread safety: one recorder per session (sessions are fed by one thread).

#ifndef RZK_TESTS_SUPPORT_ENGINE_EVENT_RECORDER_H_
#define RZK_TESTS_SUPPORT_ENGINE_EVENT_RECORDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tcx.h"

namespace rzk::test {

struct RecordedEvent {
  std::uint32_t kind = 0;
  std::uint32_t category = 0;
  std::uint32_t weight = 0;
  std::uint32_t reason = 0;
  // Results of the three reads and the sizes they gave.
  TCX_ERROR categoryResult = 0, weightResult = 0, reasonResult = 0;
  int categorySize = 0, weightSize = 0, reasonSize = 0;

  bool operator==(const RecordedEvent& other) const;
};

// "category/weight/reason", for compact expectations.
std::string Describe(const RecordedEvent& event);

class EventRecorder {
 public:
  static int Callback(void* context, std::uint32_t kind, tcx_event* event);

  // What the callback answers (default 1).
  void Answer(int answer) { answer_ = answer; }

  const std::vector<RecordedEvent>& events() const { return events_; }
  // Describe() of every event.
  std::vector<std::string> Described() const;
  void Clear() { events_.clear(); }

 private:
  std::vector<RecordedEvent> events_;
  int answer_ = 1;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_EVENT_RECORDER_H_
