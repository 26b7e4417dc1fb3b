// Raw memory that one commit step hands to the next: the pattern sort keeps
// its items in it, and the pack then writes its copies over the same pages
// instead of faulting in new ones.
//
// Owns its bytes; not thread-safe (one commit's scratch).

#ifndef RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SCRATCH_H_
#define RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SCRATCH_H_

#include <cstdint>

namespace um {
namespace db {
namespace mask {

class PatternScratch {
 public:
  PatternScratch() = default;
  PatternScratch(const PatternScratch&) = delete;
  PatternScratch& operator=(const PatternScratch&) = delete;
  ~PatternScratch();

  // At least `size` bytes, aligned for any fundamental type, their contents
  // unspecified; a larger request frees the old bytes first. Throws
  // std::bad_alloc (and then holds nothing).
  void* Reserve(uint64_t size);

  void* data() const { return bytes_; }
  uint64_t size() const { return size_; }

 private:
  void* bytes_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace mask
}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_MASK_LEGACY_PATTERN_SCRATCH_H_
