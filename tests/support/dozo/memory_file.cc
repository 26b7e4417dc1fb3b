/*
 * Serves reads from a string and misbehaves on chosen calls. Seek sets the position that later
 * Reads start from, and both number their calls separately so a fault can pick one.
 */
#include "tests/support/dozo/memory_file.h"

#include <cstring>

#include <boost/make_shared.hpp>

namespace rzk::test {

MemoryFile::MemoryFile(std::string bytes, FileFaults faults)
    : bytes_(std::move(bytes)), faults_(faults) {}

int64_t MemoryFile::Seek(uint64_t position) {
  const int call = seeks_++;
  // Keeping the position within the size means the subtraction in Read cannot wrap.
  if (position > bytes_.size()) return -1;
  position_ = position;
  if (call == faults_.badSeek) return static_cast<int64_t>(position) + 1;
  return static_cast<int64_t>(position);
}

int64_t MemoryFile::Size() {
  if (faults_.negativeSize) return -5;
  if (faults_.sizeOverride >= -1) return faults_.sizeOverride;
  return static_cast<int64_t>(bytes_.size());
}

int64_t MemoryFile::Read(void* buffer, uint64_t count) {
  const int call = reads_++;
  if (call == faults_.failRead) return -1;
  // With 10 bytes and position 8, asking for 3 fails without copying.
  if (count > bytes_.size() - position_) return -1;
  // Asking for 4 bytes here copies and answers 3.
  if (call == faults_.shortRead && count > 0) {
    std::memcpy(buffer, bytes_.data() + position_, count - 1);
    return static_cast<int64_t>(count - 1);
  }
  if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
  return static_cast<int64_t>(count);
}

boost::shared_ptr<um::ReadableFileI> MakeFile(std::string bytes, FileFaults faults) {
  return boost::make_shared<MemoryFile>(std::move(bytes), faults);
}

}  // namespace rzk::test
