// oru::IReadableStream: a host stream of bytes with a size and a position,
// such as the unpacked content of a storage item.
//
// Slots: 3 Read, 4 Skip, 5 Seek, 6 GetPosition, 7 GetSize. The module calls
// GetSize, Seek(0, kSeekBegin, null) and Read; Skip and GetPosition complete
// the face for other callers.
//
// Ownership: the stream is a counted object; whoever received it releases it.
// Thread safety: a stream keeps one position, so it belongs to one thread at a
// time.

#ifndef RZK_RUNTIME_HOST_READABLE_STREAM_H_
#define RZK_RUNTIME_HOST_READABLE_STREAM_H_

#include <cstdint>

#include "runtime/host/object.h"

namespace oru {

// Origins of IReadableStream::Seek.
inline constexpr std::uint32_t kSeekBegin = 0;
inline constexpr std::uint32_t kSeekCurrent = 1;
inline constexpr std::uint32_t kSeekEnd = 2;

class IReadableStream : public IObject {
 public:
  // Reads up to `size` bytes at the position into `buffer` and advances the
  // position; `*read` (never null) receives the count read, 0 at the end.
  virtual result_t Read(void* buffer, std::uint64_t size, std::uint32_t* read) noexcept = 0;
  // Advances the position by up to `count` bytes; `*skipped` (may be null)
  // receives how far it moved.
  virtual result_t Skip(std::uint64_t count, std::uint64_t* skipped) noexcept = 0;
  // Moves the position to `offset` from `origin` (kSeek*); `*position` (may be
  // null) receives the new position. A position before the start fails.
  virtual result_t Seek(std::int64_t offset, std::uint32_t origin,
                        std::uint64_t* position) noexcept = 0;
  virtual result_t GetPosition(std::uint64_t* position) noexcept = 0;
  // The content's length in bytes.
  virtual result_t GetSize(std::uint64_t* size) noexcept = 0;

 protected:
  ~IReadableStream() = default;
};

}  // namespace oru

#endif  // RZK_RUNTIME_HOST_READABLE_STREAM_H_
