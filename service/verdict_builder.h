// tn::web_content_categorizer_engine::VerdictBuilder: the listener of one
// engine session's category events; sorts them into the whitelisted flag
// and the conclusive and possible lists, and builds the host's Verdict.
// FormatVerdict writes a verdict as one trace line:
//   "whitelisted: false, conclusive categories: { 12(2), 15(1) }, possible categories: { }"
//
// Events: category 0 sets the flag and empties both lists (later events add
// again); reason 4 adds (category, 1) to the possible list; reason 2 adds
// (category, 2), reason 1 (category, 1), any other (category, 0) to the
// conclusive list. Duplicates are kept; BuildVerdict sorts by category, then
// kind.
//
// Ownership: a member of a content session or URL categorizer; the lists use
// the C allocator. Thread safety: none; used inside its owner's lock.
// Exceptions: OnEvent never throws (a failure drops the event and answers
// 0); BuildVerdict throws std::bad_alloc or std::length_error; the rest
// cannot fail.

#ifndef RZK_SERVICE_VERDICT_BUILDER_H_
#define RZK_SERVICE_VERDICT_BUILDER_H_

#include <cstdint>

#include "engine/tcx.h"
#include "runtime/object/non_copyable.h"
#include "runtime/string/basic_string.h"
#include "runtime/trace/trace_stream.h"
#include "runtime/vector/vector.h"
#include "service/tcx_session.h"
#include "service/verdict.h"

namespace tn::web_content_categorizer_engine {

class VerdictBuilder : public tn::engines::TcxSession::IEventsListener,
                       public oru::NonCopyable {
 public:
  VerdictBuilder() = default;
  ~VerdictBuilder() = default;

  // Records one event; 1 when an item was added, else 0.
  int OnEvent(std::uint32_t eventType, const tcx_event* event) override;

  // Empties the possible list, keeping its storage.
  void ClearPossibleCategories() noexcept;
  bool IsWhitelisted() const noexcept { return whitelisted_ != 0; }
  // Back to the state after construction (storage released).
  void Clear() noexcept;
  // Sorts both lists in place and answers a copy of the flag and the lists.
  Verdict BuildVerdict();

  const oru::vector_t<VerdictCategory>& conclusive() const noexcept { return conclusive_; }
  const oru::vector_t<VerdictCategory>& possible() const noexcept { return possible_; }

 private:
  int Record(std::uint32_t category, std::uint32_t reason);

  std::uint8_t whitelisted_ = 0;
  oru::vector_t<VerdictCategory> conclusive_;
  oru::vector_t<VerdictCategory> possible_;
};

// The verdict as one line of text. Throws std::bad_alloc.
oru::string_t FormatVerdict(const Verdict& verdict);

// FormatVerdict's text, written straight into an open trace record: nothing
// to allocate, so nothing fails between opening the record and flushing it.
void WriteVerdict(oru::TraceStream& stream, const Verdict& verdict);

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_VERDICT_BUILDER_H_
