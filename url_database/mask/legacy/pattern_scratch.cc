#include "url_database/mask/legacy/pattern_scratch.h"

#include <cstddef>
#include <limits>
#include <new>

namespace um {
namespace db {
namespace mask {

PatternScratch::~PatternScratch() { ::operator delete(bytes_); }

void* PatternScratch::Reserve(uint64_t size) {
  if (size <= size_ && bytes_ != nullptr) return bytes_;
  ::operator delete(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  if (size > std::numeric_limits<size_t>::max()) throw std::bad_alloc();
  // At least one byte, so that the bytes always have an address.
  bytes_ = ::operator new(size > 0 ? static_cast<size_t>(size) : 1);
  size_ = size;
  return bytes_;
}

}  // namespace mask
}  // namespace db
}  // namespace um
