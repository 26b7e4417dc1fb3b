/*
 * Serves a fixed run of bytes through one cursor. Read, Skip and Seek keep that cursor within the
 * size, so size_ - position_ cannot wrap. The constructors differ in what keeps the bytes alive:
 * the stream's own string, or an owner whose reference is held until destruction.
 */
#include "tests/support/host/memory_stream.h"

#include <cstring>
#include <limits>
#include <utility>

#include "runtime/result/result_codes.h"

namespace rzk::host {

// owned_ is declared before data_ and size_, so it is already filled when they are read from it;
// reordering the fields would break this.
MemoryStream::MemoryStream(ObjectLedger* ledger, std::string bytes)
    : CountedObject(ledger), owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}

MemoryStream::MemoryStream(ObjectLedger* ledger, oru::IObject* owner, const char* data,
                           std::uint64_t size)
    : CountedObject(ledger), owner_(owner), data_(data), size_(size) {
  if (owner_ != nullptr) owner_->AddRef();
}

MemoryStream::~MemoryStream() {
  if (owner_ != nullptr) owner_->Release();
}

oru::result_t MemoryStream::Read(void* buffer, std::uint64_t size, std::uint32_t* read) noexcept {
  if (read == nullptr || (buffer == nullptr && size != 0)) return oru::kErrorInvalidArgument;
  std::uint64_t count = size_ - position_;
  if (count > size) count = size;
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    count = std::numeric_limits<std::uint32_t>::max();
  }
  // buffer may be null when size is 0, and memcpy must not get a null pointer even for no bytes.
  // At the end of the data the call succeeds with a count of 0.
  if (count != 0) std::memcpy(buffer, data_ + position_, count);
  position_ += count;
  *read = static_cast<std::uint32_t>(count);
  return oru::kResultOk;
}

oru::result_t MemoryStream::Skip(std::uint64_t count, std::uint64_t* skipped) noexcept {
  const std::uint64_t left = size_ - position_;
  if (count > left) count = left;
  position_ += count;
  if (skipped != nullptr) *skipped = count;
  return oru::kResultOk;
}

oru::result_t MemoryStream::Seek(std::int64_t offset, std::uint32_t origin,
                                 std::uint64_t* position) noexcept {
  std::uint64_t base = 0;
  switch (origin) {
    case oru::kSeekBegin:
      base = 0;
      break;
    case oru::kSeekCurrent:
      base = position_;
      break;
    case oru::kSeekEnd:
      base = size_;
      break;
    default:
      return oru::kErrorInvalidArgument;
  }
  // Both bounds checked without overflow: the target must lie in [0, size].
  std::uint64_t target = 0;
  if (offset < 0) {
    // Negating the smallest 64-bit value would overflow, so 1 is added before the negation and
    // again after the cast: -5 gives 4, then 5.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    if (back > base) return oru::kErrorInvalidArgument;
    target = base - back;
  } else {
    const std::uint64_t ahead = static_cast<std::uint64_t>(offset);
    // base is at most size_, so the difference cannot wrap. With size 10 and base 8, an offset of
    // 2 lands on the end and 3 is out of range.
    if (ahead > size_ - base) return oru::kErrorOutOfRange;
    target = base + ahead;
  }
  position_ = target;
  if (position != nullptr) *position = target;
  return oru::kResultOk;
}

oru::result_t MemoryStream::GetPosition(std::uint64_t* position) noexcept {
  if (position == nullptr) return oru::kErrorInvalidArgument;
  *position = position_;
  return oru::kResultOk;
}

oru::result_t MemoryStream::GetSize(std::uint64_t* size) noexcept {
  if (size == nullptr) return oru::kErrorInvalidArgument;
  *size = size_;
  return oru::kResultOk;
}

}  // namespace rzk::host
