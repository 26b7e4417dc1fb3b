// An engine set up as the service sets it up, for tests, the fuzz target and
// benchmarks: created with a tracer, text services and reverse-DNS callbacks
// installed, started, and (optionally) one URL database loaded from an
// image, as one piece or split at given positions.
//
// The harness owns the services and the DNS table, which outlive the engine
// and database it destroys. Sessions opened on it must be closed first.
// Thread safety: set up on one thread; sessions may then run on several.

#ifndef RZK_TESTS_SUPPORT_ENGINE_ENGINE_HARNESS_H_
#define RZK_TESTS_SUPPORT_ENGINE_ENGINE_HARNESS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "engine/tcx.h"
#include "tests/support/engine/dns_table.h"
#include "tests/support/engine/fake_text_services.h"

namespace rzk::test {

class EngineHarness {
 public:
  explicit EngineHarness(ml::SharedTracer tracer = ml::SharedTracer());
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  // A kind-1 database from image, cut before each of the given positions;
  // the last piece flagged. Answers the first failing tcx_db_load result
  // (later pieces are still loaded) or 0. The database is kept.
  TCX_ERROR LoadLegacy(const std::string& image, const std::vector<std::size_t>& cuts = {});

  tcx_engine* engine() const { return engine_; }
  tcx_db* db() const { return db_; }
  FakeTextServices& services() { return services_; }
  DnsTable& dns() { return dns_; }

  // A started legacy session over the database (when loaded); null on failure.
  tcx_session* OpenSession(tcx_session_event_callback callback, void* context,
                           int researchLevel = TCX_RESEARCH_URL);

 private:
  FakeTextServices services_;
  DnsTable dns_;
  tcx_engine* engine_ = nullptr;
  tcx_db* db_ = nullptr;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_ENGINE_HARNESS_H_
