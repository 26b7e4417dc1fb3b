// The verdict of one URL through a legacy-strategy session on `engine`, run
// the way the service's URL categorizers run it, as FormatVerdict's text.
// Shared by the adapter tests that run the real engine.
//
// Thread safety: one session per call; calls on one engine may run on any
// number of threads. Exceptions: whatever the session and the verdict
// builder throw.

#ifndef RZK_TESTS_SERVICE_ADAPTERS_LEGACY_URL_VERDICT_H_
#define RZK_TESTS_SERVICE_ADAPTERS_LEGACY_URL_VERDICT_H_

#include <memory>
#include <string>

#include "engine/tcx.h"
#include "service/tcx_engine.h"
#include "service/tcx_session.h"
#include "service/verdict_builder.h"

namespace rzk::test::adapters {

inline std::string LegacyUrlVerdict(const std::shared_ptr<tn::engines::TcxEngine>& engine,
                                    const char* url) {
  tn::web_content_categorizer_engine::VerdictBuilder builder;
  tn::engines::TcxSession session(engine);
  session.SetOption(TCX_OPTION_RESEARCH_LEVEL, TCX_RESEARCH_URL);
  session.SetOption(TCX_OPTION_STRATEGY_TYPE, TCX_STRATEGY_LEGACY);
  session.Start(&builder);
  session.CheckUrl(url);
  const oru::string_t text =
      tn::web_content_categorizer_engine::FormatVerdict(builder.BuildVerdict());
  return std::string(text.data(), text.size());
}

}  // namespace rzk::test::adapters

#endif  // RZK_TESTS_SERVICE_ADAPTERS_LEGACY_URL_VERDICT_H_
