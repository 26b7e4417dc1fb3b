// A scripted stand-in for the engine's C interface (engine/tcx.h), linked
// into the service tests instead of the engine: every call is logged into
// one journal, answers come from a script (0 unless planned), and events can
// be fired into a session's callback from inside a session call.
//
//   scripted::Reset();
//   scripted::Plan("tcx_db_load", TCX_FAILED);   // the next tcx_db_load fails
//   ... drive the service ...
//   EXPECT_EQ(scripted::Log(), (Journal{"engine_create", ...}));
//
// Host fakes may write their releases into the same journal (Journal()), so
// a test sees the order of engine and host teardown. Thread safety: none;
// one test thread.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SCRIPTED_ENGINE_H_
#define RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SCRIPTED_ENGINE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/tcx.h"

namespace rzk::test::scripted {

using Journal = std::vector<std::string>;

// One event to fire: its kind and its properties (key -> value).
struct Event {
  std::uint32_t kind;
  std::map<std::uint32_t, std::uint32_t> properties;
};

// The objects the engine was last given.
struct Given {
  i_tcx_icu_case_map* caseMap = nullptr;
  i_tcx_icu_charset_detector* detector = nullptr;
  i_tcx_icu_charset_converter_factory* factory = nullptr;
  tcx_dns_resolver dns{nullptr, nullptr, nullptr, nullptr};
  tcx_session_event_callback callback = nullptr;
  void* context = nullptr;
};

// Forgets every plan, log entry and given object.
void Reset();
// The next `times` calls of `function` (its C name) answer `result`.
void Plan(const std::string& function, TCX_ERROR result, int times = 1);
// Events fired, in order, inside the next call of `function` (a session call).
void FireOn(const std::string& function, std::vector<Event> events);
// What the callback answered for every fired event, in order.
const std::vector<int>& CallbackAnswers();

Journal& Log();
const Given& LastGiven();
// Handles alive now.
int LiveEngines();
int LiveDatabases();
int LiveSessions();

}  // namespace rzk::test::scripted

#endif  // RZK_TESTS_SERVICE_ADAPTERS_SCRIPTED_ENGINE_SCRIPTED_ENGINE_H_
