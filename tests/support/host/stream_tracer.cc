/*
 * Hands out text buffers for trace records and takes them back on submission, either printing each
 * line or keeping it in memory. GetRecord opens a buffer or grows one; SubmitRecord looks up the
 * level that buffer was opened with, counts the line and frees the memory. One mutex covers the
 * buffer table, the held lines and the printing, and a buffer has to come from GetRecord before
 * SubmitRecord accepts it.
 */
#include "tests/support/host/stream_tracer.h"

#include <cstdlib>

#include "runtime/result/result_codes.h"

namespace rzk::host {
namespace {

constexpr size_t kHeldLines = 64;

}  // namespace

oru::result_t StreamTracer::GetRecord(std::uint32_t level, oru::TraceRecord* record,
                                      std::uint64_t size) noexcept {
  if (record == nullptr) return oru::kErrorInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    // Tested before the level limit: the grow level, 1000, is above a maximum such as 300 and
    // would be refused there.
    if (level == oru::kTraceLevelGrow) {
      const oru::result_t result = buffers_.Grow(&record->buffer, size);
      if (oru::Succeeded(result)) record->tracer = this;
      return result;
    }
    if (level > maxLevel_) {
      record->buffer = nullptr;
      return oru::kErrorTraceLevelProhibited;
    }
    char* buffer = buffers_.Open(level, size);
    if (buffer == nullptr) return oru::kErrorOutOfMemory;
    record->buffer = buffer;
    record->tracer = this;
    return oru::kResultOk;
  } catch (...) {
    return oru::kErrorOutOfMemory;
  }
}

oru::result_t StreamTracer::SubmitRecord(char* buffer, std::uint64_t length) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint32_t level = 0;
  // A pointer the table does not know is refused before it is read, counted or freed.
  if (!buffers_.Take(buffer, &level)) return oru::kErrorInvalidArgument;
  lines_.fetch_add(1);
  if (hold_) {
    try {
      held_.push_back("[" + std::to_string(level) + "] " + std::string(buffer, length));
      if (held_.size() > kHeldLines) held_.pop_front();
    } catch (...) {
      // A line that cannot be kept is dropped.
    }
  } else {
    std::fprintf(out_, "[%u] %.*s\n", level, static_cast<int>(length), buffer);
  }
  std::free(buffer);
  return oru::kResultOk;
}

std::vector<std::string> StreamTracer::HeldLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<std::string>(held_.begin(), held_.end());
}

std::uint64_t StreamTracer::OutstandingBuffers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffers_.Outstanding();
}

}  // namespace rzk::host
