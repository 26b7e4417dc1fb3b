/*
 * Acts as a trace sink that keeps submitted lines in memory and refuses requests on demand.
 * GetRecord opens a buffer for a level or, when given the grow level, enlarges the one already in
 * the record; SubmitRecord takes the buffer back, stores its text and frees it. Between these
 * calls buffers_ remembers the level of each open buffer. One mutex guards lines, counters,
 * buffers and refusal settings.
 */
#include "tests/support/host/recording_tracer.h"

#include <cstdlib>

#include "runtime/result/result_codes.h"

namespace rzk::test {

// The caller must hold mutex_. A traceUpTo_ of 0 sets no ceiling; with 3, level 4 is refused, and
// level 3 only if RefuseLevel named it.
bool RecordingTracer::LevelRefused(std::uint32_t level) const {
  if (refusedLevels_.count(level) != 0) return true;
  return traceUpTo_ != 0 && level > traceUpTo_;
}

oru::result_t RecordingTracer::GetRecord(std::uint32_t level, oru::TraceRecord* record,
                                         std::uint64_t size) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level == oru::kTraceLevelGrow) {
    // Recorded before the refusal check, so GrowSizes includes the refused requests.
    growSizes_.push_back(size);
    const std::uint64_t grow = ++growCalls_;
    if (refuseAllGrows_ || grow == refuseGrowAt_) {
      ++refusedCalls_;
      // Under kDropBuffer a refused grow costs the caller its buffer; otherwise the record keeps
      // its pointer, which can still be submitted.
      if (refusedGrowMode_ == RefusedGrow::kDropBuffer && record->buffer != nullptr) {
        buffers_.Drop(record->buffer);
        record->buffer = nullptr;
      }
      return oru::kErrorTraceLevelProhibited;
    }
    return buffers_.Grow(&record->buffer, size);
  }

  ++openCalls_;
  if (LevelRefused(level)) {
    ++refusedCalls_;
    record->buffer = nullptr;
    return oru::kErrorTraceLevelProhibited;
  }
  char* buffer = buffers_.Open(level, size);
  if (buffer == nullptr) return oru::kErrorOutOfMemory;
  record->buffer = buffer;
  return oru::kResultOk;
}

oru::result_t RecordingTracer::SubmitRecord(char* buffer, std::uint64_t length) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // A line has the level of the record its buffer was opened for.
  std::uint32_t level = 0;
  if (!buffers_.Take(buffer, &level)) return oru::kErrorInvalidArgument;
  // Copied by length, so the text needs no terminator; the copy must precede the free.
  lines_.push_back(TraceLine{level, std::string(buffer, length)});
  std::free(buffer);
  return oru::kResultOk;
}

void RecordingTracer::RefuseLevel(std::uint32_t level) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusedLevels_.insert(level);
}

void RecordingTracer::TraceUpTo(std::uint32_t level) {
  std::lock_guard<std::mutex> lock(mutex_);
  traceUpTo_ = level;
}

void RecordingTracer::RefuseNthGrow(std::uint64_t n, RefusedGrow mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With 2 grows made, n = 1 stores 3, the number of the next grow. A stored 0 matches nothing,
  // because the count is raised before it is compared.
  refuseGrowAt_ = n == 0 ? 0 : growCalls_ + n;
  refusedGrowMode_ = mode;
}

void RecordingTracer::RefuseAllGrows(bool refuse, RefusedGrow mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseAllGrows_ = refuse;
  refusedGrowMode_ = mode;
}

std::vector<TraceLine> RecordingTracer::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> RecordingTracer::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const TraceLine& line : lines_) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> RecordingTracer::TextsAt(std::uint32_t level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const TraceLine& line : lines_) {
    if (line.level == level) texts.push_back(line.text);
  }
  return texts;
}

std::vector<std::uint64_t> RecordingTracer::GrowSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return growSizes_;
}

std::uint64_t RecordingTracer::OpenCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openCalls_;
}

std::uint64_t RecordingTracer::RefusedCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusedCalls_;
}

std::uint64_t RecordingTracer::OutstandingBuffers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffers_.Outstanding();
}

// Empties the recordings only. Counters, refusal settings and open buffers stay, so a pending
// RefuseNthGrow still strikes at the same call.
void RecordingTracer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  growSizes_.clear();
}

}  // namespace rzk::test
