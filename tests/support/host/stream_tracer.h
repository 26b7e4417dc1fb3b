// rzk::host::StreamTracer: the host's oru::ITracer (interface id 0x6ef3329b)
// writing each submitted line to a C stream as "[level] text".
//
// Levels above the chosen maximum are refused (0x8000007a), so the module
// writes nothing for them; a maximum of 0 refuses every level. A holding
// tracer keeps its lines (the last 64) instead of writing them, for a host
// that shows them only when something fails. The grow
// request (level 1000) reallocates the record's buffer, keeping its text.
// Every buffer handed out and not submitted is counted.
//
// Thread safety: every operation may be called from several threads at
// once; lines are written whole.

#ifndef RZK_TESTS_SUPPORT_HOST_STREAM_TRACER_H_
#define RZK_TESTS_SUPPORT_HOST_STREAM_TRACER_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/tracer.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/trace_buffers.h"

namespace rzk::host {

class StreamTracer final : public rzk::test::HostObject<oru::ITracer> {
 public:
  // Writes to `out` (not owned) the lines of levels up to `maxLevel`.
  StreamTracer(std::FILE* out, std::uint32_t maxLevel, bool hold = false)
      : out_(out), maxLevel_(maxLevel), hold_(hold) {}

  oru::result_t GetRecord(std::uint32_t level, oru::TraceRecord* record,
                          std::uint64_t size) noexcept override;
  oru::result_t SubmitRecord(char* buffer, std::uint64_t length) noexcept override;

  std::uint64_t Lines() const { return lines_.load(); }
  std::uint64_t OutstandingBuffers() const;
  // The held lines, oldest first, as they would have been written.
  std::vector<std::string> HeldLines() const;

 private:
  std::FILE* const out_;
  const std::uint32_t maxLevel_;
  const bool hold_;
  mutable std::mutex mutex_;
  TraceBuffers buffers_;
  std::deque<std::string> held_;
  std::atomic<std::uint64_t> lines_{0};
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_STREAM_TRACER_H_
