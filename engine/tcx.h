// The categorization engine's C interface: opaque engine, database and
// session handles, integer results, options, category events, the reverse-DNS
// callbacks and the text services the host lends the engine.
//
// A host program includes this header alone. The functions have C linkage;
// their argument types include a few C++ facades (the tracer and the text
// services), so the header is C++.
//
// Calling order:
//   tcx_engine_create; tcx_engine_set_option...; tcx_engine_set_icu_facade;
//   tcx_engine_set_dns_resolver; tcx_engine_start;
//   tcx_db_create(kind); tcx_db_load(piece)... (last piece flagged);
//   tcx_session_open(dbs); tcx_session_set_option...; tcx_session_start;
//   tcx_session_check_url, or tcx_session_check_url_with_data(header) +
//   tcx_session_append_data(chunk)... + tcx_session_end_of_data;
//   tcx_session_close; tcx_db_destroy; tcx_engine_destroy.
//
// Ownership and lifetime: the engine must outlive its databases and sessions,
// and a database the sessions opened with it. The text services, the DNS
// callbacks' contexts and the tracer's target belong to the caller. A URL
// database copies the DNS record and the case map when it is created, so set
// them before tcx_db_create(engine, TCX_DB_LEGACY); the charset detector and
// converter factory must be set before a content session starts. The engine
// keeps no pointer into memory the caller passes to a call, apart from these
// objects.
//
// Thread safety: the engine takes no locks and creates no threads. Create,
// configure, start and load from one thread; then sessions of one engine may
// run on different threads at once, each used by one thread at a time.
//
// Exceptions: tcx_db_create, tcx_session_open and tcx_session_start catch
// what is raised inside them and answer a TCX_ERROR. The other calls let
// exceptions (a URL that cannot be parsed, memory exhaustion, a failing host
// service) pass to the caller.

#ifndef RZK_ENGINE_TCX_H_
#define RZK_ENGINE_TCX_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

// ---------------------------------------------------------------------------
// Results

typedef std::uint32_t TCX_ERROR;

enum {
  TCX_OK = 0,
  TCX_FALSE = 1,  // nothing done, or not yet; after a URL check: content wanted
  TCX_UNSUPPORTED = 2,
  TCX_FAILED = 3,
  TCX_NO_MEMORY = 4,
  TCX_INVALID_ARG = 5,
  TCX_NOT_RESOLVED = 8,
  TCX_NO_DATA = 9,
  TCX_NO_MATCH = 10,
  TCX_STORAGE_MISSING = 11,
  TCX_LOAD_FAILED = 12,
  TCX_PARTIALLY_LOADED = 13,
  TCX_NOT_IMPLEMENTED = 15,
};

// ---------------------------------------------------------------------------
// Options (engine and session)

enum {
  TCX_OPTION_ASSIGN_THRESHOLD = 1,     // 8-bit, default 95
  TCX_OPTION_ASAP_CATEGORIZATION = 2,  // 8-bit, default 1
  TCX_OPTION_RESEARCH_LEVEL = 3,       // 32-bit, default 3
  TCX_OPTION_STRATEGY_TYPE = 4,        // 32-bit, default 1
};

enum {
  TCX_RESEARCH_URL = 1,
  TCX_RESEARCH_CONTENT_1 = 2,
  TCX_RESEARCH_CONTENT_2 = 3,
  TCX_RESEARCH_CONTENT_3 = 4,
};

enum {
  TCX_STRATEGY_LEGACY = 1,
  TCX_STRATEGY_CAT = 2,
};

// Database kinds.
enum {
  TCX_DB_LEGACY = 1,   // URL and keyword database ("DOZO" image)
  TCX_DB_SCRIPTS = 2,  // script database
};

// ---------------------------------------------------------------------------
// Events

enum { TCX_EVENT_CATEGORY = 1 };

// Property keys of a category event.
enum {
  PT_CATEGORY = 1,
  PT_WEIGHT = 2,
  PT_REASON = 3,
};

enum TCX_Reason : std::uint32_t {
  TCX_REASON_BASES = 1,
  TCX_REASON_HEURISTIC = 2,
  TCX_REASON_HEURISTIC_UNCERTAIN = 4,
};

struct tcx_engine;
struct tcx_db;
struct tcx_session;
struct tcx_event;

// Called on the feeding thread, before the feeding call returns. The content
// analyser reads an answer of 0 as "no further content analysis wanted".
typedef int (*tcx_session_event_callback)(void* context, std::uint32_t eventKind,
                                          tcx_event* event);

// ---------------------------------------------------------------------------
// Reverse DNS

// Answers 0 with one block of consecutive NUL-terminated host names in
// *names and its length in bytes in *size; any other answer: not resolved.
// The engine sets *names to null and *size to 0 before the call and hands
// every block back to free_names, whether resolve succeeded or not.
typedef int (*tcx_resolve_callback)(void* context, const char* ipText, char** names,
                                    std::uint64_t* size);
// Releases a block made by resolve; must accept null.
typedef void (*tcx_free_callback)(void* context, char* names);

struct tcx_dns_resolver {
  tcx_resolve_callback resolve;
  tcx_free_callback free_names;
  void* resolve_context;
  void* free_context;
};

// ---------------------------------------------------------------------------
// Host facades

namespace ml {

// The engine's tracer. Levels: 300 failure, 500 a database piece that failed
// to load, 700 life-cycle progress, 800 detail. Called on the thread of the
// session that traces; must be safe to call from several threads at once.
class ITracer2 {
 public:
  virtual int trace(const char* text, std::uint32_t level) = 0;
  virtual ~ITracer2() = default;
};

typedef boost::shared_ptr<ITracer2> SharedTracer;

}  // namespace ml

namespace tarnex {
namespace tcx {

// A read-only byte string handed out by a text service. The receiver owns it
// and deletes it through the virtual destructor.
class IString {
 public:
  virtual const char* data() const = 0;
  virtual std::size_t size() const = 0;
  virtual ~IString() = default;
};

namespace icu {

class ICaseMap {
 public:
  // 0 with the lower-cased UTF-8 text in *out; 3 on failure.
  virtual TCX_ERROR utf8ToLower(const char* input, std::size_t inputSize, IString** out) = 0;
  virtual ~ICaseMap() = default;
};

struct CharsetMatch {
  std::int32_t confidence = 0;
  std::string charset;
  std::string language;
};

class ICharsetDetector {
 public:
  // 0 with *match filled; 10 when nothing matched; 3 on other failures.
  virtual TCX_ERROR detect(const char* input, std::size_t inputSize, bool inputFilter,
                           CharsetMatch* match) = 0;
  virtual ~ICharsetDetector() = default;
};

class ICharsetConverter {
 public:
  // 0 with the converted text in *out; 3 on failure. flush false keeps an
  // incomplete trailing sequence for the next call.
  virtual TCX_ERROR convert(const char* input, std::size_t inputSize, IString** out,
                            bool flush) = 0;
  virtual ~ICharsetConverter() = default;
};

class ICharsetConverterFactory {
 public:
  // 0 with a new converter in *out, owned by the caller; anything else: none.
  virtual TCX_ERROR createCharsetConverter(const char* inputCharset, const char* outputCharset,
                                           ICharsetConverter** out) = 0;
  virtual ~ICharsetConverterFactory() = default;
};

}  // namespace icu
}  // namespace tcx
}  // namespace tarnex

typedef tarnex::tcx::icu::ICaseMap i_tcx_icu_case_map;
typedef tarnex::tcx::icu::ICharsetDetector i_tcx_icu_charset_detector;
typedef tarnex::tcx::icu::ICharsetConverterFactory i_tcx_icu_charset_converter_factory;

// ---------------------------------------------------------------------------
// Functions

extern "C" {

// Engine. On failure *out is null.
TCX_ERROR tcx_engine_create(const ml::SharedTracer& tracer, tcx_engine** out);
TCX_ERROR tcx_engine_set_dns_resolver(tcx_engine* engine, tcx_dns_resolver resolver);
TCX_ERROR tcx_engine_set_icu_facade(tcx_engine* engine, i_tcx_icu_case_map* caseMap,
                                    i_tcx_icu_charset_detector* detector,
                                    i_tcx_icu_charset_converter_factory* factory);
// One further argument, read as an int; 8-bit options keep its low 8 bits.
TCX_ERROR tcx_engine_set_option(tcx_engine* engine, int optionId, ...);
TCX_ERROR tcx_engine_start(tcx_engine* engine);
TCX_ERROR tcx_engine_destroy(tcx_engine* engine);

// Databases. On failure *out is null. An unknown kind answers 2 with a
// handle that holds no storage: it can only be destroyed.
TCX_ERROR tcx_db_create(tcx_engine* engine, int kind, tcx_db** out);
TCX_ERROR tcx_db_load(tcx_db* db, const void* data, std::size_t size, bool lastPiece);
TCX_ERROR tcx_db_destroy(tcx_db* db);

// Sessions. On failure *out is null. A null handle, or one that holds no
// storage, answers 5. Feeding calls on a session that was never started, or
// whose start failed, answer 1; a second start replaces the first strategy.
TCX_ERROR tcx_session_open(tcx_engine* engine, tcx_db** dbs, int count, tcx_session** out);
TCX_ERROR tcx_session_set_option(tcx_session* session, int optionId, ...);
TCX_ERROR tcx_session_start(tcx_session* session, tcx_session_event_callback callback,
                            void* context);
TCX_ERROR tcx_session_check_url(tcx_session* session, const char* url);
TCX_ERROR tcx_session_check_url_with_data(tcx_session* session, const char* url,
                                          const void* data, std::uint32_t length);
TCX_ERROR tcx_session_append_data(tcx_session* session, const void* data, std::uint32_t length);
// Null data reads as no data, whatever the length.
TCX_ERROR tcx_session_end_of_data(tcx_session* session, const void* data, std::uint32_t length);
TCX_ERROR tcx_session_close(tcx_session* session);

// Reads a property of an event inside the callback: 0 with *value pointing
// at the 32-bit value (valid until the callback returns) and *size 4; 1 for
// an absent key; 3 for an entry without value; 5 for null arguments.
TCX_ERROR tcx_event_get_property(const tcx_event* event, std::uint32_t key,
                                 std::uint32_t reserved, const std::uint32_t** value,
                                 int* size);

}  // extern "C"

#endif  // RZK_ENGINE_TCX_H_
