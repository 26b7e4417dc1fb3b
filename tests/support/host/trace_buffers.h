// rzk::host::TraceBuffers: the record buffers that a host tracer has handed
// out and not yet taken back, each with the level of the line it was
// opened for. Open mallocs a buffer, Grow reallocates one keeping its text
// (the grow request, level 1000), Take ends the ledger's hold on a submitted
// buffer; whatever is still out on destruction is freed.
//
//   char* buffer = buffers.Open(level, size);   // GetRecord
//   buffers.Grow(&record->buffer, size);        // GetRecord at level 1000
//   std::uint32_t level;
//   if (buffers.Take(buffer, &level)) { ...; std::free(buffer); }  // SubmitRecord
//
// Thread safety: none; the tracer that owns it holds its own lock.
// Exceptions: Open, and Grow of a null buffer, may throw std::bad_alloc
// (the ledger's own bookkeeping), leaving the ledger as it was; the rest
// throw nothing.

#ifndef RZK_TESTS_SUPPORT_HOST_TRACE_BUFFERS_H_
#define RZK_TESTS_SUPPORT_HOST_TRACE_BUFFERS_H_

#include <cstdint>
#include <map>

#include "runtime/host/types.h"

namespace rzk::host {

class TraceBuffers {
 public:
  TraceBuffers() = default;
  ~TraceBuffers();
  TraceBuffers(const TraceBuffers&) = delete;
  TraceBuffers& operator=(const TraceBuffers&) = delete;

  // A buffer of `size` bytes (at least one) for a line of `level`; null when
  // out of memory.
  char* Open(std::uint32_t level, std::uint64_t size);
  // Reallocates `*buffer` to `size` bytes (at least one), keeping its text;
  // a null `*buffer` becomes a new buffer of level 0. kErrorInvalidArgument
  // for a buffer not handed out, kErrorOutOfMemory (the old buffer stays).
  oru::result_t Grow(char** buffer, std::uint64_t size);
  // Takes `buffer` off the ledger and answers its level; the caller frees
  // it. False for a buffer not handed out.
  bool Take(char* buffer, std::uint32_t* level);
  // Takes `buffer` off the ledger and frees it; false for one not handed out.
  bool Drop(char* buffer);

  // Buffers handed out and not taken back.
  std::uint64_t Outstanding() const { return outstanding_.size(); }

 private:
  std::map<char*, std::uint32_t> outstanding_;  // buffer -> level
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_TRACE_BUFFERS_H_
