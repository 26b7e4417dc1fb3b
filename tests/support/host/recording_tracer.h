// A host tracer for tests that keeps every submitted line as (level, text).
//
// GetRecord hands out malloc'ed buffers of the size asked for; at level 1000
// (the grow request) it reallocates the record's buffer, keeping the text, as
// the stream relies on. A test can refuse levels, refuse grows (the Nth one
// or all), and read every call that was made. Outstanding buffers are
// tracked, so a test sees a record that was opened and never submitted.
//
// Thread safety: every operation may be called from several threads at once.

#ifndef RZK_TESTS_SUPPORT_HOST_RECORDING_TRACER_H_
#define RZK_TESTS_SUPPORT_HOST_RECORDING_TRACER_H_

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/host/tracer.h"
#include "tests/support/host/host_object.h"
#include "tests/support/host/trace_buffers.h"

namespace rzk::test {

struct TraceLine {
  std::uint32_t level;
  std::string text;
};

class RecordingTracer final : public HostObject<oru::ITracer> {
 public:
  // What a refused grow leaves in the record.
  enum class RefusedGrow {
    kKeepBuffer,  // the old buffer stays (and still holds the old text)
    kDropBuffer,  // the buffer is freed and the record's buffer set to null
  };

  RecordingTracer() = default;

  oru::result_t GetRecord(std::uint32_t level, oru::TraceRecord* record,
                          std::uint64_t size) noexcept override;
  oru::result_t SubmitRecord(char* buffer, std::uint64_t length) noexcept override;

  // Levels answered with a failure and no buffer.
  void RefuseLevel(std::uint32_t level);
  // Only levels up to `level` are traced (grows excepted); 0 = all.
  void TraceUpTo(std::uint32_t level);
  // The `n`th grow request from now (1 = the next one) is refused; 0 cancels.
  void RefuseNthGrow(std::uint64_t n, RefusedGrow mode = RefusedGrow::kKeepBuffer);
  // Every grow request is refused while set.
  void RefuseAllGrows(bool refuse, RefusedGrow mode = RefusedGrow::kKeepBuffer);

  std::vector<TraceLine> Lines() const;
  std::vector<std::string> Texts() const;
  // The texts of the lines at `level`, in order.
  std::vector<std::string> TextsAt(std::uint32_t level) const;
  // Sizes asked for by the grow requests, in order.
  std::vector<std::uint64_t> GrowSizes() const;
  std::uint64_t OpenCalls() const;
  std::uint64_t RefusedCalls() const;
  // Buffers given out and not submitted.
  std::uint64_t OutstandingBuffers() const;
  void Clear();

 private:
  bool LevelRefused(std::uint32_t level) const;  // mutex_ held
  void Refuse(oru::TraceRecord* record);         // mutex_ held

  mutable std::mutex mutex_;
  std::vector<TraceLine> lines_;
  std::vector<std::uint64_t> growSizes_;
  std::set<std::uint32_t> refusedLevels_;
  rzk::host::TraceBuffers buffers_;
  std::uint32_t traceUpTo_ = 0;
  std::uint64_t openCalls_ = 0;
  std::uint64_t refusedCalls_ = 0;
  std::uint64_t growCalls_ = 0;
  std::uint64_t refuseGrowAt_ = 0;  // absolute grow number, 0 = none
  bool refuseAllGrows_ = false;
  RefusedGrow refusedGrowMode_ = RefusedGrow::kKeepBuffer;
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_HOST_RECORDING_TRACER_H_
