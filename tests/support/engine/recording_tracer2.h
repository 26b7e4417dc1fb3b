// An engine tracer for tests: keeps every line as (level, text). Levels can
// be dropped (the text is then built by the engine but not kept), as a host
// tracer that filters detail would.
//
// Thread safety: every operation may be called from several threads at once.

#ifndef RZK_TESTS_SUPPORT_ENGINE_RECORDING_TRACER2_H_
#define RZK_TESTS_SUPPORT_ENGINE_RECORDING_TRACER2_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/tcx.h"

namespace rzk::test {

struct EngineTraceLine {
  std::uint32_t level;
  std::string text;
  bool operator==(const EngineTraceLine& other) const {
    return level == other.level && text == other.text;
  }
  friend std::ostream& operator<<(std::ostream& out, const EngineTraceLine& line) {
    return out << line.level << " \"" << line.text << "\"";
  }
};

class RecordingTracer2 final : public ml::ITracer2 {
 public:
  int trace(const char* text, std::uint32_t level) override;

  // Lines at this level are counted but not kept.
  void DropLevel(std::uint32_t level);

  std::vector<EngineTraceLine> Lines() const;
  std::vector<std::string> Texts() const;
  std::vector<std::string> TextsAt(std::uint32_t level) const;
  // Whether some kept line equals text.
  bool Has(const std::string& text) const;
  std::uint64_t Calls() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<EngineTraceLine> lines_;
  std::set<std::uint32_t> dropped_;
  std::uint64_t calls_ = 0;
};

// A fresh tracer in the engine's shared form, with typed access kept.
struct SharedRecordingTracer {
  SharedRecordingTracer() : recorder(new RecordingTracer2), shared(recorder) {}
  RecordingTracer2* recorder;
  ml::SharedTracer shared;
  RecordingTracer2* operator->() const { return recorder; }
};

}  // namespace rzk::test

#endif  // RZK_TESTS_SUPPORT_ENGINE_RECORDING_TRACER2_H_
