// oru::ITracer: the host's tracer (interface id 0x6ef3329b), and the record
// through which it hands out text buffers.
//
// GetRecord (slot 3) gives the record a buffer of at least `size` bytes when
// `level` is traced, answering 0. Level 1000 is the grow request: the record
// already holds a buffer from an earlier GetRecord, and the tracer must leave
// in it a buffer of at least `size` bytes that still holds the text written
// so far (as a reallocation does). SubmitRecord (slot 4) takes a finished
// text back; the buffer then belongs to the tracer again.
//
// Thread safety: a tracer must accept both calls from several threads at
// once; each record belongs to the one thread that opened it.

#ifndef RZK_RUNTIME_HOST_TRACER_H_
#define RZK_RUNTIME_HOST_TRACER_H_

#include <cstdint>

#include "runtime/host/object.h"

namespace oru {

class ITracer;

// One trace statement's record, on the caller's stack.
struct TraceRecord {
  char* buffer;     // handed out by GetRecord; null when there is none
  ITracer* tracer;  // the tracer that gave the buffer, once opened
};

// The level at which an open record is enlarged.
inline constexpr std::uint32_t kTraceLevelGrow = 1000;

class ITracer : public IObject {
 public:
  static constexpr iid_t kIid = 0x6ef3329b;

  virtual result_t GetRecord(std::uint32_t level, TraceRecord* record,
                             std::uint64_t size) noexcept = 0;
  virtual result_t SubmitRecord(char* buffer, std::uint64_t length) noexcept = 0;

 protected:
  ~ITracer() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_TRACER_H_
