// Engine handles: creation traces, options, text services, DNS record,
// start and destroy; trace text building.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_record.h"
#include "engine/tcx.h"
#include "engine/trace/trace_message.h"
#include "tests/support/engine/dns_table.h"
#include "tests/support/engine/fake_text_services.h"
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {
namespace {

using Lines = std::vector<EngineTraceLine>;

TEST(EngineHandle, CreationTracesAndDefaults) {
  SharedRecordingTracer tracer;
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(tracer.shared, &engine), TCX_OK);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Starting engine..."},
                                    {800, "Initialising engine"},
                                    {800, "Processing default options"},
                                    {700, "Engine created"}}));
  ASSERT_NE(engine->options, nullptr);
  EXPECT_EQ(engine->options->assignThreshold, 95);
  EXPECT_EQ(engine->options->asapCategorization, 1);
  EXPECT_EQ(engine->options->researchLevel, 3u);
  EXPECT_EQ(engine->options->strategyType, 1u);
  EXPECT_EQ(engine->dns.resolve, nullptr);
  EXPECT_EQ(engine->caseMap, nullptr);
  tracer->Clear();
  EXPECT_EQ(tcx_engine_destroy(engine), TCX_OK);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Stopping engine"}}));
  EXPECT_EQ(tcx_engine_destroy(nullptr), TCX_INVALID_ARG);
}

TEST(EngineHandle, NullContainer) {
  SharedRecordingTracer tracer;
  EXPECT_EQ(tcx_engine_create(tracer.shared, nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Starting engine..."},
                                    {800, "Initialising engine"},
                                    {300, "Bad engine container"}}));
}

TEST(EngineHandle, WorksWithoutTracer) {
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(ml::SharedTracer(), &engine), TCX_OK);
  EXPECT_EQ(tcx_engine_set_option(engine, TCX_OPTION_ASSIGN_THRESHOLD, 50), TCX_OK);
  EXPECT_EQ(tcx_engine_set_option(engine, 9, 1), TCX_UNSUPPORTED);
  EXPECT_EQ(tcx_engine_start(engine), TCX_FAILED);
  EXPECT_EQ(tcx_engine_destroy(engine), TCX_OK);
}

struct OptionCase {
  int id;
  int value;
  TCX_ERROR result;
  const char* trace;  // null: none
  tcx_options after;
};

TEST(EngineHandle, Options) {
  const tcx_options defaults{95, 1, 3, 1};
  const OptionCase cases[] = {
      {1, 50, TCX_OK, "Setting assign threshold to 50", {50, 1, 3, 1}},
      {1, 300, TCX_OK, "Setting assign threshold to 44", {44, 1, 3, 1}},
      {1, -1, TCX_OK, "Setting assign threshold to 255", {255, 1, 3, 1}},
      {2, 0, TCX_OK, "Setting asap categorization to 0", {95, 0, 3, 1}},
      {2, 257, TCX_OK, "Setting asap categorization to 1", {95, 1, 3, 1}},
      {3, 1, TCX_OK, "Setting research level to 1", {95, 1, 1, 1}},
      {3, -7, TCX_OK, "Setting research level to -7", {95, 1, std::uint32_t(-7), 1}},
      {4, 2, TCX_OK, "Setting global strategy type to 2", {95, 1, 3, 2}},
      {4, 99, TCX_OK, "Setting global strategy type to 99", {95, 1, 3, 99}},
      {7, 1, TCX_UNSUPPORTED, "Unsupported engine option with code 7", defaults},
      {-3, 1, TCX_UNSUPPORTED, "Unsupported engine option with code -3", defaults},
      {0, 1, TCX_INVALID_ARG, nullptr, defaults},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "=" + std::to_string(c.value));
    SharedRecordingTracer tracer;
    tcx_engine* engine = nullptr;
    ASSERT_EQ(tcx_engine_create(tracer.shared, &engine), TCX_OK);
    tracer->Clear();
    EXPECT_EQ(tcx_engine_set_option(engine, c.id, c.value), c.result);
    if (c.trace != nullptr) {
      EXPECT_EQ(tracer->Lines(), Lines({{800, c.trace}}));
    } else {
      EXPECT_TRUE(tracer->Lines().empty());
    }
    EXPECT_EQ(engine->options->assignThreshold, c.after.assignThreshold);
    EXPECT_EQ(engine->options->asapCategorization, c.after.asapCategorization);
    EXPECT_EQ(engine->options->researchLevel, c.after.researchLevel);
    EXPECT_EQ(engine->options->strategyType, c.after.strategyType);
    tcx_engine_destroy(engine);
  }
  EXPECT_EQ(tcx_engine_set_option(nullptr, 1, 1), TCX_INVALID_ARG);
}

TEST(EngineHandle, StartNeedsTheTextServicesOnly) {
  SharedRecordingTracer tracer;
  FakeTextServices services;
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(tracer.shared, &engine), TCX_OK);
  tracer->Clear();
  EXPECT_EQ(tcx_engine_start(engine), TCX_FAILED);
  EXPECT_EQ(tracer->Lines(), Lines({{300, "ICU facade is not initialized"}}));

  // A null service refuses the whole call and changes nothing.
  EXPECT_EQ(tcx_engine_set_icu_facade(engine, &services.caseMap, nullptr, &services.converters),
            TCX_INVALID_ARG);
  EXPECT_EQ(engine->caseMap, nullptr);
  EXPECT_EQ(tcx_engine_set_icu_facade(nullptr, &services.caseMap, &services.detector,
                                      &services.converters),
            TCX_INVALID_ARG);

  ASSERT_EQ(services.Install(engine), TCX_OK);
  tracer->Clear();
  EXPECT_EQ(tcx_engine_start(engine), TCX_OK);
  EXPECT_EQ(tcx_engine_start(engine), TCX_OK);
  EXPECT_EQ(tracer->Lines(), Lines({{700, "Engine started"}, {700, "Engine started"}}));
  EXPECT_EQ(engine->caseMap, &services.caseMap);
  EXPECT_EQ(engine->charsetDetector, &services.detector);
  EXPECT_EQ(engine->converterFactory, &services.converters);
  EXPECT_EQ(tcx_engine_start(nullptr), TCX_INVALID_ARG);
  tcx_engine_destroy(engine);
}

TEST(EngineHandle, DnsRecord) {
  DnsTable first;
  DnsTable second;
  tcx_engine* engine = nullptr;
  ASSERT_EQ(tcx_engine_create(ml::SharedTracer(), &engine), TCX_OK);
  ASSERT_EQ(tcx_engine_set_dns_resolver(engine, first.Record()), TCX_OK);
  EXPECT_EQ(engine->dns.resolve_context, &first);

  tcx_dns_resolver noFree = second.Record();
  noFree.free_names = nullptr;
  EXPECT_EQ(tcx_engine_set_dns_resolver(engine, noFree), TCX_INVALID_ARG);
  tcx_dns_resolver noResolve = second.Record();
  noResolve.resolve = nullptr;
  EXPECT_EQ(tcx_engine_set_dns_resolver(engine, noResolve), TCX_INVALID_ARG);
  EXPECT_EQ(engine->dns.resolve_context, &first);
  EXPECT_EQ(tcx_engine_set_dns_resolver(nullptr, second.Record()), TCX_INVALID_ARG);

  ASSERT_EQ(tcx_engine_set_dns_resolver(engine, second.Record()), TCX_OK);
  EXPECT_EQ(engine->dns.resolve_context, &second);
  EXPECT_EQ(engine->dns.free_context, &second);
  tcx_engine_destroy(engine);
}

TEST(TraceMessage, ValuesAndCuts) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const std::string long600(600, 'x');
  const std::string exact511(511, 'y');
  const std::string just512(512, 'z');
  const Case cases[] = {
      {"", "[]"},
      {"abc", "[abc]"},
      {exact511, "[" + exact511 + "]"},
      {just512, "[" + just512.substr(0, 508) + "...]"},
      {long600, "[" + long600.substr(0, 508) + "...]"},
  };
  for (const Case& c : cases) {
    ml::TraceMessage message("[");
    message.append(c.value.c_str()).appendText("]");
    EXPECT_EQ(message.str(), c.expected);
  }
  ml::TraceMessage null;
  null.append(nullptr).appendText(" ").appendNumber(4000000000u).appendText(" ").appendSigned(-5);
  null.appendText(" ").appendNumber64(18446744073709551615ull);
  EXPECT_EQ(null.str(), "(null) 4000000000 -5 18446744073709551615");
  // Fixed parts are not cut.
  ml::TraceMessage fixed;
  fixed << long600;
  EXPECT_EQ(fixed.str(), long600);
}

TEST(TraceMessage, UrlPasswordsAreMasked) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const std::string longPath(600, 'p');
  const Case cases[] = {
      {"http://user:secret@host/path", "[http://user:***@host/path]"},
      {"user:secret@host/path", "[user:***@host/path]"},
      {"http://user@host/", "[http://user@host/]"},
      {"http://host/a:b@c", "[http://host/a:b@c]"},
      {"http://u:p@q@host/", "[http://u:***@host/]"},
      {"http://u:@host/", "[http://u:***@host/]"},
      {"http://u:p@host/" + longPath, "[" + ("http://u:***@host/" + longPath).substr(0, 508) + "...]"},
  };
  for (const Case& c : cases) {
    ml::TraceMessage message("[");
    message.appendUrl(c.url.c_str()).appendText("]");
    EXPECT_EQ(message.str(), c.expected) << c.url;
  }
  ml::TraceMessage null;
  null.appendUrl(nullptr);
  EXPECT_EQ(null.str(), "(null)");
}

}  // namespace
}  // namespace rzk::test
