#include "tests/support/host/recording_tracer.h"

#include <cstdlib>

#include "runtime/result/result_codes.h"

namespace rzk::test {

RecordingTracer::~RecordingTracer() {
  for (const auto& entry : outstanding_) std::free(entry.first);
}

bool RecordingTracer::LevelRefused(std::uint32_t level) const {
  if (refusedLevels_.count(level) != 0) return true;
  return traceUpTo_ != 0 && level > traceUpTo_;
}

oru::result_t RecordingTracer::GetRecord(std::uint32_t level, oru::TraceRecord* record,
                                         std::uint64_t size) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level == oru::kTraceLevelGrow) {
    growSizes_.push_back(size);
    const std::uint64_t grow = ++growCalls_;
    if (refuseAllGrows_ || grow == refuseGrowAt_) {
      ++refusedCalls_;
      if (refusedGrowMode_ == RefusedGrow::kDropBuffer && record->buffer != nullptr) {
        outstanding_.erase(record->buffer);
        std::free(record->buffer);
        record->buffer = nullptr;
      }
      return oru::kErrorTraceLevelProhibited;
    }
    char* old = record->buffer;
    std::uint32_t lineLevel = 0;
    if (old != nullptr) {
      auto found = outstanding_.find(old);
      if (found == outstanding_.end()) return oru::kErrorInvalidArgument;
      lineLevel = found->second;
    }
    // realloc keeps the text written so far.
    char* grown = static_cast<char*>(std::realloc(old, size == 0 ? 1 : size));
    if (grown == nullptr) return oru::kErrorOutOfMemory;
    if (old != nullptr) outstanding_.erase(old);
    outstanding_[grown] = lineLevel;
    record->buffer = grown;
    return oru::kResultOk;
  }

  ++openCalls_;
  if (LevelRefused(level)) {
    ++refusedCalls_;
    record->buffer = nullptr;
    return oru::kErrorTraceLevelProhibited;
  }
  char* buffer = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (buffer == nullptr) return oru::kErrorOutOfMemory;
  outstanding_[buffer] = level;
  record->buffer = buffer;
  return oru::kResultOk;
}

oru::result_t RecordingTracer::SubmitRecord(char* buffer, std::uint64_t length) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = outstanding_.find(buffer);
  if (found == outstanding_.end()) return oru::kErrorInvalidArgument;
  // A line has the level of the record its buffer was opened for.
  lines_.push_back(TraceLine{found->second, std::string(buffer, length)});
  outstanding_.erase(found);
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
  return outstanding_.size();
}

void RecordingTracer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  growSizes_.clear();
}

}  // namespace rzk::test
