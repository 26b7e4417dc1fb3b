// URL categorizations per second through the host interface, beside the
// engine's C interface on the same image and URLs, on one thread and on 8:
//   HostInterface   librzk_engine.so loaded with dlopen, the service made
//                   over a storage folder, one URL categorizer per thread
//                   (IUrlCategorizer::CategorizeUrl with a verdict record);
//                   the host tracer takes level 300 only
//   CInterface      one started legacy session per thread on one engine,
//                   tcx_session_check_url with an event-counting callback
// The image: 200 thousand black and 200 thousand white URL hashes, 20
// thousand black masks; the URLs mix hash hits, mask hits, white and
// unknown URLs. The storage also holds the sample script database, which
// the service needs and URL checks do not use.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/tcx.h"
#include "runtime/result/result_codes.h"
#include "service/verdict.h"
#include "tests/support/dozo/dozo_writer.h"
#include "tests/support/dozo/mask_section.h"
#include "tests/support/engine/engine_harness.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/host_ref.h"
#include "tests/support/host/url_client.h"

#ifndef RZK_MODULE_PATH
#error "RZK_MODULE_PATH names the built module"
#endif
#ifndef RZK_SAMPLE_STORAGE
#error "RZK_SAMPLE_STORAGE names the sample storage folder"
#endif

namespace {

namespace svc = tn::web_content_categorizer_engine;

constexpr int kBlackHashes = 200000;
constexpr int kWhiteHashes = 200000;
constexpr int kBlackMasks = 20000;
constexpr int kSets = 200;

std::string BlackHost(int i) { return "bh" + std::to_string(i) + ".example.com"; }
std::string WhiteHost(int i) { return "wh" + std::to_string(i) + ".example.org"; }
std::string MaskDomain(int i) { return "mk" + std::to_string(i) + ".example.net"; }

const std::string& Image() {
  static const std::string image = [] {
    rzk::test::ImageWriter writer;
    std::vector<uint16_t> links;
    for (int s = 0; s < kSets; ++s) {
      links.push_back(writer.AddSet(
          {{static_cast<uint8_t>(s % 100), 95}, {static_cast<uint8_t>(s % 7 + 100), 60}}));
    }
    for (int i = 0; i < kBlackHashes; ++i) writer.AddBlackHash(BlackHost(i), links[i % kSets]);
    for (int i = 0; i < kWhiteHashes; ++i) writer.AddWhiteHash(WhiteHost(i));
    for (int i = 0; i < kBlackMasks; ++i) {
      rzk::test::AddBlackMask(writer, "*." + MaskDomain(i) + "/*", links[i % kSets]);
    }
    return writer.Build();
  }();
  return image;
}

const std::vector<std::string>& Urls() {
  static const std::vector<std::string> urls = [] {
    std::vector<std::string> list;
    for (int i = 0; i < 256; ++i) {
      const int n = i * 7919;
      switch (i % 4) {
        case 0:
          list.push_back("http://" + BlackHost(n % kBlackHashes) + "/index.html");
          break;
        case 1:
          list.push_back("http://www." + MaskDomain(n % kBlackMasks) +
                         "/a/b?c=" + std::to_string(i));
          break;
        case 2:
          list.push_back("https://" + WhiteHost(n % kWhiteHashes) + "/");
          break;
        default:
          list.push_back("http://unknown" + std::to_string(i) + ".example.info/path/page.php");
          break;
      }
    }
    return list;
  }();
  return urls;
}

// A host tracer that takes level 300 only, without locks, as a host in
// production would.
class ErrorsOnlyTracer final : public rzk::test::HostObject<oru::ITracer> {
 public:
  oru::result_t GetRecord(std::uint32_t level, oru::TraceRecord* record,
                          std::uint64_t size) noexcept override {
    if (level != 300 || record == nullptr) return oru::kErrorTraceLevelProhibited;
    record->buffer = static_cast<char*>(std::malloc(size));
    record->tracer = this;
    return record->buffer != nullptr ? oru::kResultOk : oru::kErrorOutOfMemory;
  }
  oru::result_t SubmitRecord(char* buffer, std::uint64_t length) noexcept override {
    std::fwrite(buffer, 1, length, stderr);
    std::fputc('\n', stderr);
    std::free(buffer);
    return oru::kResultOk;
  }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module, its service over a storage folder with the image, for the
// whole run.
struct HostSetup {
  HostSetup() {
    char folder[] = "/tmp/rzk-service-url-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    storageFolder = folder;
    WriteFile(storageFolder + "/pc0001.dat", Image());
    WriteFile(storageFolder + "/cat0001.dat", ReadFile(RZK_SAMPLE_STORAGE "/cat0001.dat"));
    std::string error;
    module = host.LoadModule(RZK_MODULE_PATH, &error);
    if (module == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    if (host.CreateService(*module, &host.AddStorage(storageFolder), nullptr, service.Out()) !=
        oru::kResultOk) {
      std::abort();
    }
  }
  ~HostSetup() {
    service.reset();
    ::unlink((storageFolder + "/pc0001.dat").c_str());
    ::unlink((storageFolder + "/cat0001.dat").c_str());
    ::rmdir(storageFolder.c_str());
  }

  ErrorsOnlyTracer tracer;
  rzk::host::Host host{&tracer};
  rzk::host::ModuleInstance* module = nullptr;
  std::string storageFolder;
  rzk::host::Ref<oru::IObject> service;
};

HostSetup& Setup() {
  static HostSetup setup;
  return setup;
}

void BM_HostInterface(benchmark::State& state) {
  rzk::host::UrlClient client;
  if (client.Open(Setup().service.get()) != oru::kResultOk) std::abort();
  svc::IUrlCategorizer* categorizer = client.categorizer();
  const auto& urls = Urls();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 37;
  svc::Verdict verdict;
  std::uint64_t categories = 0;
  for (auto _ : state) {
    const std::string& url = urls[i++ % urls.size()];
    const svc::UrlText text{url.c_str(), url.size()};
    if (categorizer->CategorizeUrl(&text, &verdict) != oru::kResultOk) std::abort();
    categories += verdict.conclusiveCategories.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["categories/url"] = benchmark::Counter(
      double(categories) / double(state.iterations()), benchmark::Counter::kAvgThreads);
}

int CountEvent(void* context, std::uint32_t, tcx_event*) {
  ++*static_cast<std::uint64_t*>(context);
  return 1;
}

engine_test::EngineHarness& Harness() {
  static engine_test::EngineHarness* harness = [] {
    auto* made = new engine_test::EngineHarness();
    if (made->LoadLegacy(Image()) != TCX_OK) std::abort();
    return made;
  }();
  return *harness;
}

void BM_CInterface(benchmark::State& state) {
  std::uint64_t events = 0;
  tcx_session* session = Harness().OpenSession(&CountEvent, &events);
  if (session == nullptr) std::abort();
  const auto& urls = Urls();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 37;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tcx_session_check_url(session, urls[i++ % urls.size()].c_str()));
  }
  tcx_session_close(session);
  state.SetItemsProcessed(state.iterations());
  state.counters["events/url"] = benchmark::Counter(double(events) / double(state.iterations()),
                                                    benchmark::Counter::kAvgThreads);
}

BENCHMARK(BM_HostInterface)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CInterface)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
