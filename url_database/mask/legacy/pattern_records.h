// The pattern records of a legacy engine's load phase: a growable array in
// one block of the C allocator, so that the commit, once it no longer needs
// the records, can hand their pages (already touched) to the trie it writes
// (PackedTrie::Adopt) instead of touching fresh ones.
//
// Owns its block; not thread-safe (part of one engine's load-phase data).

#ifndef RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORDS_H_
#define RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "url_database/mask/legacy/pattern_record.h"

namespace um {
namespace db {
namespace mask {

class PatternRecords {
 public:
  PatternRecords() = default;
  PatternRecords(const PatternRecords&) = delete;
  PatternRecords& operator=(const PatternRecords&) = delete;
  ~PatternRecords();

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  PatternRecord* data() { return records_; }
  const PatternRecord* data() const { return records_; }
  PatternRecord& operator[](size_t i) { return records_[i]; }
  const PatternRecord& operator[](size_t i) const { return records_[i]; }
  const PatternRecord& front() const { return records_[0]; }
  const PatternRecord& back() const { return records_[size_ - 1]; }
  const PatternRecord* begin() const { return records_; }
  const PatternRecord* end() const { return records_ + size_; }
  operator std::span<const PatternRecord>() const { return {records_, size_}; }

  // Room for `capacity` records, keeping the records. Throws std::bad_alloc
  // (and std::length_error past the C allocator's sizes) and then leaves
  // the records as they were.
  void reserve(uint64_t capacity);
  // Throws nothing when there is room (reserve first); else grows like
  // reserve.
  void push_back(const PatternRecord& record) {
    if (size_ == capacity_) reserve(capacity_ > 4 ? 2 * uint64_t{capacity_} : 8);
    records_[size_++] = record;
  }
  // Keeps the first `size` records (at most size()).
  void Truncate(size_t size) { size_ = size; }
  void clear() { size_ = 0; }

  // Gives up the block (null when none), of `*bytes` bytes, to a caller that
  // frees it with std::free; the array is then empty and has no room.
  void* Release(uint64_t* bytes);
  // Records released to a build that then failed: nothing to build from.
  void MarkLost() { lost_ = true; }
  bool lost() const { return lost_; }

 private:
  PatternRecord* records_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool lost_ = false;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_PATTERN_RECORDS_H_
