// rzk::host::MemoryStream: an oru::IReadableStream over bytes in memory, the
// unpacker's answer.
//
// The bytes are either owned by the stream (an unpacked copy) or borrowed
// from an object that the stream keeps one reference on for its lifetime
// (the opened storage item of a plain item). Reads are capped at 4 GiB - 1
// bytes per call, the most the count can say.
//
// Thread safety: one position, so one thread at a time; AddRef and Release
// from any thread.

#ifndef RZK_TESTS_SUPPORT_HOST_MEMORY_STREAM_H_
#define RZK_TESTS_SUPPORT_HOST_MEMORY_STREAM_H_

#include <cstdint>
#include <string>

#include "runtime/host/readable_stream.h"
#include "tests/support/host/object_ledger.h"

namespace rzk::host {

class MemoryStream final : public CountedObject<oru::IReadableStream> {
 public:
  // Owns `bytes`.
  MemoryStream(ObjectLedger* ledger, std::string bytes);
  // Borrows [data, data + size), kept alive by `owner` (one reference taken).
  MemoryStream(ObjectLedger* ledger, oru::IObject* owner, const char* data, std::uint64_t size);

  oru::result_t Read(void* buffer, std::uint64_t size, std::uint32_t* read) noexcept override;
  oru::result_t Skip(std::uint64_t count, std::uint64_t* skipped) noexcept override;
  oru::result_t Seek(std::int64_t offset, std::uint32_t origin,
                     std::uint64_t* position) noexcept override;
  oru::result_t GetPosition(std::uint64_t* position) noexcept override;
  oru::result_t GetSize(std::uint64_t* size) noexcept override;

 private:
  ~MemoryStream() override;

  std::string owned_;
  oru::IObject* owner_ = nullptr;
  const char* data_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace rzk::host

#endif  // RZK_TESTS_SUPPORT_HOST_MEMORY_STREAM_H_
