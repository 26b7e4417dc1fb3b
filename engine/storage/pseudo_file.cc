/*
 * Serves bounded reads from a caller's string, starting at a position that only Seek moves.
 */
#include "engine/storage/pseudo_file.h"

#include <cstring>

namespace tarnex::tcx {

std::int64_t PseudoFile::Seek(std::uint64_t position) {
  if (position > buffer_->size()) return -1;
  position_ = position;
  return static_cast<std::int64_t>(position);
}

std::int64_t PseudoFile::Size() { return static_cast<std::int64_t>(buffer_->size()); }

std::int64_t PseudoFile::Read(void* destination, std::uint64_t count) {
  const std::uint64_t size = buffer_->size();
  // Seek keeps position_ within the size, so the subtraction cannot wrap: with size 10 and
  // position 8, a count of 3 is refused.
  if (count > size || count > size - position_) return -1;
  if (count != 0) std::memcpy(destination, buffer_->data() + position_, count);
  return static_cast<std::int64_t>(count);
}

}  // namespace tarnex::tcx
