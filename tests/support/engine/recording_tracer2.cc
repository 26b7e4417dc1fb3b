/*
 * Collects trace lines in memory behind one mutex, so a test can read while other threads still
 * trace. trace() counts a call before it looks at the dropped levels, so Calls() can exceed the
 * number of kept lines. The readers return copies made under the lock.
 */
#include "tests/support/engine/recording_tracer2.h"

namespace rzk::test {

int RecordingTracer2::trace(const char* text, std::uint32_t level) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  if (dropped_.count(level) != 0) return 0;
  // A null text is kept as an empty line, since a std::string cannot be built from null.
  lines_.push_back({level, text != nullptr ? text : ""});
  return 0;
}

// Affects later calls only: lines already kept at this level stay.
void RecordingTracer2::DropLevel(std::uint32_t level) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropped_.insert(level);
}

std::vector<EngineTraceLine> RecordingTracer2::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> RecordingTracer2::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> RecordingTracer2::TextsAt(std::uint32_t level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& line : lines_) {
    if (line.level == level) texts.push_back(line.text);
  }
  return texts;
}

bool RecordingTracer2::Has(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& line : lines_) {
    if (line.text == text) return true;
  }
  return false;
}

std::uint64_t RecordingTracer2::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Dropped levels stay dropped.
void RecordingTracer2::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  calls_ = 0;
}

}  // namespace rzk::test
