/*
 * Turns each session event into a plain value that can be compared or printed. The callback reads
 * three properties, stores their values with the result and size of each read, and returns the
 * configured answer. Nothing of the event itself is kept.
 */
#include "tests/support/engine/event_recorder.h"

namespace rzk::test {
namespace {

// The value is 0 when the read fails or gives no pointer, so only the stored result tells a failed
// read from a real 0.
void Read(const tcx_event* event, std::uint32_t key, std::uint32_t* value, TCX_ERROR* result,
          int* size) {
  const std::uint32_t* pointer = nullptr;
  *result = tcx_event_get_property(event, key, 0, &pointer, size);
  *value = *result == TCX_OK && pointer != nullptr ? *pointer : 0;
}

}  // namespace

// Results and sizes count too: two events with equal values differ if one read failed.
bool RecordedEvent::operator==(const RecordedEvent& other) const {
  return kind == other.kind && category == other.category && weight == other.weight &&
         reason == other.reason && categoryResult == other.categoryResult &&
         weightResult == other.weightResult && reasonResult == other.reasonResult &&
         categorySize == other.categorySize && weightSize == other.weightSize &&
         reasonSize == other.reasonSize;
}

// Category 3, weight 50 and reason 1 give "3/50/1"; kind and read results are left out.
std::string Describe(const RecordedEvent& event) {
  return std::to_string(event.category) + "/" + std::to_string(event.weight) + "/" +
         std::to_string(event.reason);
}

int EventRecorder::Callback(void* context, std::uint32_t kind, tcx_event* event) {
  auto* recorder = static_cast<EventRecorder*>(context);
  RecordedEvent recorded;
  recorded.kind = kind;
  Read(event, PT_CATEGORY, &recorded.category, &recorded.categoryResult, &recorded.categorySize);
  Read(event, PT_WEIGHT, &recorded.weight, &recorded.weightResult, &recorded.weightSize);
  Read(event, PT_REASON, &recorded.reason, &recorded.reasonResult, &recorded.reasonSize);
  recorder->events_.push_back(recorded);
  return recorder->answer_;
}

std::vector<std::string> EventRecorder::Described() const {
  std::vector<std::string> texts;
  for (const RecordedEvent& event : events_) texts.push_back(Describe(event));
  return texts;
}

}  // namespace rzk::test
