#include "tests/support/host/stream_tracer.h"

#include <cstdlib>

#include "runtime/result/result_codes.h"

namespace rzk::host {
namespace {

constexpr size_t kHeldLines = 64;

}  // namespace

StreamTracer::~StreamTracer() {
  for (const auto& entry : outstanding_) std::free(entry.first);
}

oru::result_t StreamTracer::GetRecord(std::uint32_t level, oru::TraceRecord* record,
                                      std::uint64_t size) noexcept {
  if (record == nullptr) return oru::kErrorInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    if (level == oru::kTraceLevelGrow) {
      char* old = record->buffer;
      std::uint32_t lineLevel = 0;
      if (old != nullptr) {
        const auto found = outstanding_.find(old);
        if (found == outstanding_.end()) return oru::kErrorInvalidArgument;
        lineLevel = found->second;
      }
      char* grown = static_cast<char*>(std::realloc(old, size == 0 ? 1 : size));
      if (grown == nullptr) return oru::kErrorOutOfMemory;
      if (old != nullptr) outstanding_.erase(old);
      outstanding_[grown] = lineLevel;
      record->buffer = grown;
      record->tracer = this;
      return oru::kResultOk;
    }
    if (level > maxLevel_) {
      record->buffer = nullptr;
      return oru::kErrorTraceLevelProhibited;
    }
    char* buffer = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (buffer == nullptr) return oru::kErrorOutOfMemory;
    outstanding_[buffer] = level;
    record->buffer = buffer;
    record->tracer = this;
    return oru::kResultOk;
  } catch (...) {
    return oru::kErrorOutOfMemory;
  }
}

oru::result_t StreamTracer::SubmitRecord(char* buffer, std::uint64_t length) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = outstanding_.find(buffer);
  if (found == outstanding_.end()) return oru::kErrorInvalidArgument;
  const std::uint32_t level = found->second;
  outstanding_.erase(found);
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
  return outstanding_.size();
}

}  // namespace rzk::host
