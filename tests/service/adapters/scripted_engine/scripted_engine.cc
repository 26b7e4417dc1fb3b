/*
 * Implements the engine's C interface as a scripted double: calls are written to a journal,
 * results come from per-function queues, and queued events go to the session's callback. Tests set
 * results with Plan and events with FireOn, run the code that uses the interface, then read the
 * journal, the last arguments given and the live counts. One State object holds all of this
 * without a lock, so calls must not overlap. Reset should come before each script, since the state
 * outlives a single test.
 */
#include "tests/service/adapters/scripted_engine/scripted_engine.h"

#include <cstdarg>
#include <deque>
#include <string>
#include <utility>

// Holds its own copy of the shared tracer, which is let go when the engine is destroyed.
struct tcx_engine {
  int id;
  ml::SharedTracer tracer;
};

struct tcx_db {
  int id;
  int kind;
};

struct tcx_session {
  int id;
  tcx_session_event_callback callback = nullptr;
  void* context = nullptr;
};

// The values stay in the map, and tcx_event_get_property hands out pointers into it, so those
// pointers are good only while the event lives.
struct tcx_event {
  std::map<std::uint32_t, std::uint32_t> properties;
};

namespace rzk::test::scripted {
namespace {

struct State {
  std::map<std::string, std::deque<TCX_ERROR>> plans;
  std::map<std::string, std::vector<Event>> fireOn;
  std::vector<int> callbackAnswers;
  Journal log;
  Given given;
  // Engines, databases and sessions draw from one sequence: after a Reset, an engine takes 1, two
  // databases become db2 and db3, and a session becomes s4. Failed creations use no number.
  int nextId = 1;
  int liveEngines = 0;
  int liveDatabases = 0;
  int liveSessions = 0;
};

// Built on first use and shared by the test-side functions and the C interface below.
State& S() {
  static State state;
  return state;
}

// Takes the next planned result for the function. With no plan, or once the queue is used up, the
// call succeeds.
TCX_ERROR Answer(const std::string& function) {
  auto found = S().plans.find(function);
  if (found == S().plans.end() || found->second.empty()) return TCX_OK;
  const TCX_ERROR result = found->second.front();
  found->second.pop_front();
  return result;
}

// Delivers the events queued for a function, once, and records what the callback answers to each.
// The session must have been started if events are queued, because its callback is called without
// a null check.
void Fire(const std::string& function, tcx_session* session) {
  auto found = S().fireOn.find(function);
  if (found == S().fireOn.end()) return;
  std::vector<Event> events = std::move(found->second);
  // The events are moved out and the entry erased before any callback runs, so a callback may call
  // into the engine or queue new events without disturbing this loop or firing the same events
  // again.
  S().fireOn.erase(found);
  for (const Event& e : events) {
    // Lives on the stack for one callback, so a receiver must copy what it wants to keep.
    tcx_event event;
    event.properties = e.properties;
    S().callbackAnswers.push_back(session->callback(session->context, e.kind, &event));
  }
}

std::string Name(const char* prefix, int id) { return prefix + std::to_string(id); }

}  // namespace

// Leaves the live counts alone: objects still open from before keep being counted, and their later
// destruction brings the counts back down.
void Reset() {
  State& s = S();
  s.plans.clear();
  s.fireOn.clear();
  s.callbackAnswers.clear();
  s.log.clear();
  s.given = Given();
  s.nextId = 1;
}

// Results add up in call order, so planning TCX_OK twice and then an error makes the third call
// fail.
void Plan(const std::string& function, TCX_ERROR result, int times) {
  for (int i = 0; i < times; ++i) S().plans[function].push_back(result);
}

// Replaces events still waiting for the same function, where Plan would append.
void FireOn(const std::string& function, std::vector<Event> events) {
  S().fireOn[function] = std::move(events);
}

const std::vector<int>& CallbackAnswers() { return S().callbackAnswers; }
Journal& Log() { return S().log; }
const Given& LastGiven() { return S().given; }
int LiveEngines() { return S().liveEngines; }
int LiveDatabases() { return S().liveDatabases; }
int LiveSessions() { return S().liveSessions; }

}  // namespace rzk::test::scripted

using rzk::test::scripted::Answer;
using rzk::test::scripted::Fire;
using rzk::test::scripted::Name;
using rzk::test::scripted::S;

extern "C" {

TCX_ERROR tcx_engine_create(const ml::SharedTracer& tracer, tcx_engine** out) {
  S().log.push_back("engine_create");
  // The call is in the journal before its result is chosen, so failed attempts show up there too.
  const TCX_ERROR result = Answer("tcx_engine_create");
  if (result != TCX_OK) {
    *out = nullptr;
    return result;
  }
  *out = new tcx_engine{S().nextId++, tracer};
  ++S().liveEngines;
  // Reached only on success, and skipped when the shared tracer is empty.
  if (tracer) tracer->trace("scripted engine created", 700);
  return TCX_OK;
}

TCX_ERROR tcx_engine_set_dns_resolver(tcx_engine*, tcx_dns_resolver resolver) {
  S().log.push_back("engine_set_dns_resolver");
  const TCX_ERROR result = Answer("tcx_engine_set_dns_resolver");
  // Kept only when the call succeeds, so a planned failure leaves the earlier resolver in place.
  if (result == TCX_OK) S().given.dns = resolver;
  return result;
}

TCX_ERROR tcx_engine_set_icu_facade(tcx_engine*, i_tcx_icu_case_map* caseMap,
                                    i_tcx_icu_charset_detector* detector,
                                    i_tcx_icu_charset_converter_factory* factory) {
  S().log.push_back("engine_set_icu_facade");
  const TCX_ERROR result = Answer("tcx_engine_set_icu_facade");
  if (result == TCX_OK) {
    S().given.caseMap = caseMap;
    S().given.detector = detector;
    S().given.factory = factory;
  }
  return result;
}

TCX_ERROR tcx_engine_set_option(tcx_engine*, int optionId, ...) {
  va_list args;
  va_start(args, optionId);
  // The variable argument is read as an int whatever the option, so callers must pass one.
  const int value = va_arg(args, int);
  va_end(args);
  S().log.push_back("engine_set_option " + std::to_string(optionId) + " " +
                    std::to_string(value));
  return Answer("tcx_engine_set_option");
}

TCX_ERROR tcx_engine_start(tcx_engine*) {
  S().log.push_back("engine_start");
  return Answer("tcx_engine_start");
}

// Takes no planned result, as with the other two functions that free an object: destruction
// succeeds even if a test plans otherwise.
TCX_ERROR tcx_engine_destroy(tcx_engine* engine) {
  S().log.push_back("engine_destroy");
  --S().liveEngines;
  delete engine;
  return TCX_OK;
}

TCX_ERROR tcx_db_create(tcx_engine*, int kind, tcx_db** out) {
  const TCX_ERROR result = Answer("tcx_db_create");
  if (result != TCX_OK) {
    // The outcome is part of the journal line, so it is written after the result is known: kind 5
    // gives "db_create 5 failed" or, say, "db_create 5 db2".
    S().log.push_back("db_create " + std::to_string(kind) + " failed");
    *out = nullptr;
    return result;
  }
  *out = new tcx_db{S().nextId++, kind};
  ++S().liveDatabases;
  S().log.push_back("db_create " + std::to_string(kind) + " " + Name("db", (*out)->id));
  return TCX_OK;
}

TCX_ERROR tcx_db_load(tcx_db* db, const void* data, std::size_t size, bool lastPiece) {
  // The bytes go into the journal as text, by length and not up to a NUL; " last" marks the final
  // piece.
  S().log.push_back("db_load " + Name("db", db->id) + " " +
                    std::string(static_cast<const char*>(data), size) +
                    (lastPiece ? " last" : ""));
  return Answer("tcx_db_load");
}

TCX_ERROR tcx_db_destroy(tcx_db* db) {
  S().log.push_back("db_destroy " + Name("db", db->id));
  --S().liveDatabases;
  delete db;
  return TCX_OK;
}

TCX_ERROR tcx_session_open(tcx_engine*, tcx_db** dbs, int count, tcx_session** out) {
  std::string line = "session_open";
  for (int i = 0; i < count; ++i) line += " " + Name("db", dbs[i]->id);
  const TCX_ERROR result = Answer("tcx_session_open");
  // TCX_FALSE and TCX_NO_DATA still open a session and are returned as they are, so the caller
  // must close it. Other codes besides TCX_OK yield a null session.
  if (result != TCX_OK && result != TCX_FALSE && result != TCX_NO_DATA) {
    S().log.push_back(line + " failed");
    *out = nullptr;
    return result;
  }
  *out = new tcx_session{S().nextId++};
  ++S().liveSessions;
  S().log.push_back(line + " -> " + Name("s", (*out)->id));
  return result;
}

TCX_ERROR tcx_session_set_option(tcx_session* session, int optionId, ...) {
  va_list args;
  va_start(args, optionId);
  const int value = va_arg(args, int);
  va_end(args);
  S().log.push_back("session_set_option " + Name("s", session->id) + " " +
                    std::to_string(optionId) + " " + std::to_string(value));
  return Answer("tcx_session_set_option");
}

TCX_ERROR tcx_session_start(tcx_session* session, tcx_session_event_callback callback,
                            void* context) {
  S().log.push_back("session_start " + Name("s", session->id));
  // Stored before Fire, so events queued for the start itself can already reach the callback.
  session->callback = callback;
  session->context = context;
  S().given.callback = callback;
  S().given.context = context;
  Fire("tcx_session_start", session);
  return Answer("tcx_session_start");
}

TCX_ERROR tcx_session_check_url(tcx_session* session, const char* url) {
  S().log.push_back("session_check_url " + Name("s", session->id) + " " + url);
  // Events are delivered before the result is taken, so a callback can see them even when the call
  // goes on to fail.
  Fire("tcx_session_check_url", session);
  return Answer("tcx_session_check_url");
}

TCX_ERROR tcx_session_check_url_with_data(tcx_session* session, const char* url,
                                          const void* data, std::uint32_t length) {
  S().log.push_back("session_check_url_with_data " + Name("s", session->id) + " " + url + " " +
                    std::string(static_cast<const char*>(data), length));
  Fire("tcx_session_check_url_with_data", session);
  return Answer("tcx_session_check_url_with_data");
}

TCX_ERROR tcx_session_append_data(tcx_session* session, const void* data,
                                  std::uint32_t length) {
  S().log.push_back("session_append_data " + Name("s", session->id) + " " +
                    std::string(static_cast<const char*>(data), length));
  Fire("tcx_session_append_data", session);
  return Answer("tcx_session_append_data");
}

TCX_ERROR tcx_session_end_of_data(tcx_session* session, const void* data,
                                  std::uint32_t length) {
  // Records the length and whether the pointer was null instead of the bytes, so a null pointer is
  // never read.
  S().log.push_back("session_end_of_data " + Name("s", session->id) + " " +
                    std::to_string(length) + (data == nullptr ? " null" : ""));
  Fire("tcx_session_end_of_data", session);
  return Answer("tcx_session_end_of_data");
}

TCX_ERROR tcx_session_close(tcx_session* session) {
  S().log.push_back("session_close " + Name("s", session->id));
  --S().liveSessions;
  delete session;
  return TCX_OK;
}

TCX_ERROR tcx_event_get_property(const tcx_event* event, std::uint32_t key, std::uint32_t,
                                 const std::uint32_t** value, int* size) {
  // Bad arguments and a missing key have different answers; in both cases the outputs are left
  // untouched.
  if (event == nullptr || value == nullptr || size == nullptr) return TCX_INVALID_ARG;
  auto found = event->properties.find(key);
  if (found == event->properties.end()) return TCX_FALSE;
  *value = &found->second;
  *size = 4;
  return TCX_OK;
}

}  // extern "C"
