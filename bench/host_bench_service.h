// What the host-interface benchmarks share: librzk_engine.so loaded into a
// test host whose tracer takes level 300 only (as a host in production
// would), and the module's service made over a storage folder of its own
// that holds a URL image (pc0001.dat) and the sample script database
// (cat0001.dat).
//
//   rzk::bench::HostBenchService& Host() {
//     static rzk::bench::HostBenchService setup(RZK_MODULE_PATH, RZK_SAMPLE_STORAGE, image);
//     return setup;
//   }
//
// Any failure aborts the program: a benchmark has no result without it.
// Thread safety: made once; the service may then be used from every thread.

#ifndef RZK_BENCH_HOST_BENCH_SERVICE_H_
#define RZK_BENCH_HOST_BENCH_SERVICE_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/result/result_codes.h"
#include "tests/support/host/host.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/host_ref.h"

namespace rzk::bench {

// The bytes of `path`; aborts when it cannot be read.
inline std::string ReadFileOrDie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileOrDie(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// A host tracer that takes level 300 only, without locks; the lines it takes
// go to stderr.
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

// The module and its service over a fresh storage folder; the folder is
// removed on destruction.
class HostBenchService {
 public:
  HostBenchService(const char* modulePath, const std::string& sampleStorage,
                   const std::string& urlImage) {
    char folder[] = "/tmp/rzk-service-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    storageFolder_ = folder;
    WriteFileOrDie(storageFolder_ + "/pc0001.dat", urlImage);
    WriteFileOrDie(storageFolder_ + "/cat0001.dat", ReadFileOrDie(sampleStorage + "/cat0001.dat"));
    std::string error;
    module_ = host_.LoadModule(modulePath, &error);
    if (module_ == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    if (host_.CreateService(*module_, &host_.AddStorage(storageFolder_), nullptr,
                            service_.Out()) != oru::kResultOk) {
      std::abort();
    }
  }
  ~HostBenchService() {
    service_.reset();
    ::unlink((storageFolder_ + "/pc0001.dat").c_str());
    ::unlink((storageFolder_ + "/cat0001.dat").c_str());
    ::rmdir(storageFolder_.c_str());
  }
  HostBenchService(const HostBenchService&) = delete;
  HostBenchService& operator=(const HostBenchService&) = delete;

  oru::IObject* service() const { return service_.get(); }

 private:
  ErrorsOnlyTracer tracer_;
  rzk::host::Host host_{&tracer_};
  rzk::host::ModuleInstance* module_ = nullptr;
  std::string storageFolder_;
  rzk::host::Ref<oru::IObject> service_;
};

}  // namespace rzk::bench

#endif  // RZK_BENCH_HOST_BENCH_SERVICE_H_
