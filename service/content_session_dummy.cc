/*
 * Answers the content session calls without any engine behind them. Each method traces its name
 * first and then checks its arguments, so refused calls show up in the trace as well. Nothing is
 * kept between calls, so they may come in any order and number.
 */
#include "service/content_session_dummy.h"

#include "runtime/object/object_impl.h"
#include "runtime/result/result_codes.h"
#include "runtime/trace/trace_stream.h"
#include "service/content_session_chunk.h"
#include "service/inner_object_creation.h"
#include "service/service_check.h"

namespace tn::web_content_categorizer_engine {

IContentSession* NewDummyContentSession(oru::ITracer* tracer) {
  return oru::detail::ObjectImpl<DummyContentSession>::Create(tracer);
}

DummyContentSession::DummyContentSession(oru::ITracer* tracer) noexcept
    : oru::TracerProvider(tracer) {
  service::TraceLine(GetTracer(), oru::kTraceLevelDetail, "DummyContentSession");
}

oru::result_t DummyContentSession::AppendContent(const ContentChunk* chunk,
                                                 bool* wantMore) noexcept {
  service::TraceLine(GetTracer(), oru::kTraceLevelDetail, "AppendContent");
  // The pointers are tested before the chunk is dereferenced. A refused call leaves `*wantMore`
  // unwritten, so the caller must look at the result code first.
  if (chunk == nullptr || wantMore == nullptr || !IsValidContentChunk(*chunk)) {
    return oru::kErrorInvalidArgument;
  }
  *wantMore = false;
  return oru::kResultOk;
}

oru::result_t DummyContentSession::EndOfData() noexcept {
  service::TraceLine(GetTracer(), oru::kTraceLevelDetail, "EndOfData");
  return oru::kResultOk;
}

oru::result_t DummyContentSession::GetVerdict(Verdict* verdict) noexcept {
  service::TraceLine(GetTracer(), oru::kTraceLevelDetail, "GetVerdict");
  // Refused here because the assignment below writes through the pointer.
  if (verdict == nullptr) return oru::kErrorInvalidArgument;
  // The host's former lists go with the moved-from temporary, through their
  // own allocator objects.
  *verdict = Verdict();
  return oru::kResultOk;
}

}  // namespace tn::web_content_categorizer_engine
