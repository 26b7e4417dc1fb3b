/*
 * Growth goes through realloc, which may move the block, so pointers into the array do not survive
 * a reserve that grows it.
 */
#include "url_database/mask/legacy/pattern_records.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

namespace um {
namespace db {
namespace mask {

PatternRecords::~PatternRecords() { std::free(records_); }

void PatternRecords::reserve(uint64_t capacity) {
  if (capacity <= capacity_) return;
  if (capacity > std::numeric_limits<size_t>::max() / sizeof(PatternRecord)) {
    throw std::length_error("PatternRecords::reserve");
  }
  void* grown = std::realloc(records_, static_cast<size_t>(capacity) * sizeof(PatternRecord));
  // A failed realloc leaves the old block valid, so the members change only after this test.
  if (grown == nullptr) throw std::bad_alloc();
  records_ = static_cast<PatternRecord*>(grown);
  capacity_ = static_cast<size_t>(capacity);
}

void* PatternRecords::Release(uint64_t* bytes) {
  void* block = records_;
  *bytes = uint64_t{capacity_} * sizeof(PatternRecord);
  // Cleared so that the destructor does not free a block the caller now owns.
  records_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return block;
}

}  // namespace mask
}  // namespace db
}  // namespace um
