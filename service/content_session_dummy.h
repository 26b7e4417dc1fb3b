// tn::web_content_categorizer_engine::DummyContentSession: the content
// session of a response whose content type is not analysed. It wants no
// data, ends nothing and always answers the empty verdict.
//
//   IContentSession* session = NewDummyContentSession(tracer);
//
// Each call is traced at level 800 with the method's name ("AppendContent",
// "EndOfData", "GetVerdict"); the creation traces "DummyContentSession".
//
// Faces: IContentSession (ids 0 and 0x4e3c80be).
// Ownership: holds the tracer. Thread safety: no state, no lock; any thread.
// Exceptions: none.

#ifndef RZK_SERVICE_CONTENT_SESSION_DUMMY_H_
#define RZK_SERVICE_CONTENT_SESSION_DUMMY_H_

#include "runtime/host/tracer.h"
#include "runtime/object/ifaces.h"
#include "runtime/object/tracer_provider.h"
#include "service/content_session.h"
#include "service/verdict.h"

namespace tn::web_content_categorizer_engine {

class DummyContentSession : public oru::object::Ifaces<IContentSession>,
                            public oru::TracerProvider {
 public:
  explicit DummyContentSession(oru::ITracer* tracer) noexcept;
  ~DummyContentSession() = default;

  // `*wantMore` becomes false; the chunk is checked as a ContentSession
  // checks it (0x80000046), and its bytes are not looked at.
  oru::result_t AppendContent(const ContentChunk* chunk, bool* wantMore) noexcept override;
  oru::result_t EndOfData() noexcept override;
  // Empties `*verdict` (not null): flag 0, both lists empty, their former
  // storage freed and allocator objects released.
  oru::result_t GetVerdict(Verdict* verdict) noexcept override;
};

}  // namespace tn::web_content_categorizer_engine

#endif  // RZK_SERVICE_CONTENT_SESSION_DUMMY_H_
