/*
 * Drives a reverse lookup adapter with a C-style callback interface against a scripted resolver,
 * and checks the returned block, the out parameters and the trace. A lookup enters through the
 * static callback, which takes the proxy as its context, or directly through Resolve. The names
 * come back packed in one buffer, which the caller hands to FreeListCallback. The proxy keeps a
 * reference on its tracer and resolver until it is destroyed, and it also works with a null
 * tracer.
 */
#include "service/tcx_dns_resolver_proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/service/adapters/fake_host_services.h"
#include "tests/support/host/recording_tracer.h"

namespace tn::engines {
namespace {

using rzk::test::RecordingTracer;
using rzk::test::adapters::FakeResolver;
using rzk::test::adapters::Journal;

TEST(TcxDnsResolverProxyTest, PacksNamesIntoOneBlock) {
  RecordingTracer tracer;
  FakeResolver resolver;
  resolver.names = {"abc", "hello"};
  TcxDnsResolverProxy proxy(&tracer, &resolver);
  // The out parameters start with junk, so the checks below show that success overwrites both.
  char* list = reinterpret_cast<char*>(1);
  std::uint64_t size = 77;
  ASSERT_EQ(TcxDnsResolverProxy::ResolveCallback(&proxy, "10.0.0.1", &list, &size), TCX_OK);
  EXPECT_EQ(resolver.lastAddress, "10.0.0.1");
  // Each name takes its length plus one NUL, and nothing closes the list: 3 + 1 for abc and 5 + 1
  // for hello make 10.
  ASSERT_EQ(size, 10u);
  EXPECT_EQ(std::string(list, size), std::string("abc\0hello\0", 10));
  // Freeing works with a null context, so it does not depend on the proxy, and a null list is
  // accepted too.
  TcxDnsResolverProxy::FreeListCallback(nullptr, list);
  TcxDnsResolverProxy::FreeListCallback(&proxy, nullptr);
  EXPECT_TRUE(tracer.Lines().empty());
}

TEST(TcxDnsResolverProxyTest, EmptyNamesStillTakeTheirTerminator) {
  FakeResolver resolver;
  resolver.names = {"", "x"};
  TcxDnsResolverProxy proxy(nullptr, &resolver);
  char* list = nullptr;
  std::uint64_t size = 0;
  ASSERT_EQ(proxy.Resolve("::1", &list, &size), TCX_OK);
  // The empty name adds only its NUL, so the size is 1 + 2 = 3. A reader has to walk the block by
  // size, because a NUL at the front does not mean the list is over.
  EXPECT_EQ(std::string(list, size), std::string("\0x\0", 3));
  TcxDnsResolverProxy::FreeListCallback(nullptr, list);
}

TEST(TcxDnsResolverProxyTest, FailuresAreTracedCheckLines) {
  RecordingTracer tracer;
  FakeResolver resolver;
  TcxDnsResolverProxy proxy(&tracer, &resolver);
  char* list = reinterpret_cast<char*>(1);
  std::uint64_t size = 5;

  EXPECT_EQ(proxy.Resolve(nullptr, &list, &size), TCX_INVALID_ARG);
  EXPECT_EQ(proxy.Resolve("1.2.3.4", &list, nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(proxy.Resolve("1.2.3.4", nullptr, &size), TCX_INVALID_ARG);
  // With everything null only the address check is traced, since the first failed check ends the
  // call.
  EXPECT_EQ(proxy.Resolve(nullptr, nullptr, nullptr), TCX_INVALID_ARG);
  EXPECT_EQ(resolver.calls, 0);
  // A rejected argument leaves the out parameters as they were, unlike a failed lookup, which
  // clears them.
  EXPECT_EQ(size, 5u);

  resolver.answer = 0x8000004c;
  EXPECT_EQ(proxy.Resolve("1.2.3.4", &list, &size), TCX_NOT_RESOLVED);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(size, 0u);

  // A lookup that succeeds without names is also reported as not resolved, and again clears both
  // out parameters.
  resolver.answer = 0;
  list = reinterpret_cast<char*>(1);
  size = 5;
  EXPECT_EQ(proxy.Resolve("1.2.3.4", &list, &size), TCX_NOT_RESOLVED);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(size, 0u);

  const auto lines = tracer.Lines();
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& line : lines) EXPECT_EQ(line.level, 300u);
  // The text carries the position and spelling of the failed check in the proxy source, so moving
  // or rewording that check changes this expectation.
  EXPECT_EQ(lines[0].text, "tcx_dns_resolver_proxy:77(ipAddress),(bool) failed: result = false");
  EXPECT_EQ(lines[1].text,
            "tcx_dns_resolver_proxy:78(resolvedDomainsListSize),(bool) failed: result = false");
  EXPECT_EQ(lines[2].text,
            "tcx_dns_resolver_proxy:79(resolvedDomainsList),(bool) failed: result = false");
  EXPECT_EQ(lines[3].text, "tcx_dns_resolver_proxy:77(ipAddress),(bool) failed: result = false");
  EXPECT_EQ(lines[4].text,
            "tcx_dns_resolver_proxy:85(m_hostResolver->ReverseLookup(ipAddress, "
            "resolvedDomains)),(ORU_SUCCEEDED(_result)) failed: result = 0x8000004c (Not found)");
  EXPECT_EQ(lines[5].text,
            "tcx_dns_resolver_proxy:86(!resolvedDomains.empty()),(bool) failed: result = false");
}

TEST(TcxDnsResolverProxyTest, NullContextAnswersFiveWithoutTrace) {
  char* list = nullptr;
  std::uint64_t size = 0;
  EXPECT_EQ(TcxDnsResolverProxy::ResolveCallback(nullptr, "1.2.3.4", &list, &size),
            TCX_INVALID_ARG);
}

TEST(TcxDnsResolverProxyTest, RecordAndReferences) {
  RecordingTracer tracer;
  FakeResolver resolver;
  Journal journal;
  resolver.Journal(&journal, "resolver");
  {
    TcxDnsResolverProxy proxy(&tracer, &resolver);
    EXPECT_EQ(resolver.RefCount(), 2u);
    EXPECT_EQ(tracer.RefCount(), 2u);
    const tcx_dns_resolver record = proxy.Record();
    EXPECT_EQ(record.resolve, &TcxDnsResolverProxy::ResolveCallback);
    EXPECT_EQ(record.free_names, &TcxDnsResolverProxy::FreeListCallback);
    // The record holds the plain address of the proxy, so the proxy must outlive each use of the
    // record.
    EXPECT_EQ(record.resolve_context, &proxy);
    EXPECT_EQ(record.free_context, nullptr);
    EXPECT_EQ(tracer.ReleaseCalls(), 0u);
  }
  EXPECT_EQ(tracer.RefCount(), 1u);
  EXPECT_EQ(resolver.RefCount(), 1u);
  EXPECT_EQ(journal, Journal{"release resolver"});
}

}  // namespace
}  // namespace tn::engines
