// A bit-packed array of unique-set indexes, one per URL key or mask.
//
// Entries take `width` bits each (the bit length of the largest stored
// index, at most 31) in a stream of u32 words where stream bit j is bit
// (j mod 32) of word (j div 32); an entry may continue in the next word.
// Width 0 stores no words and every entry is `constant`. Bit positions are
// computed in size_t, so any count that fits in memory is addressed soundly.
//
// Filled once at commit, then only read, by any number of threads.

#ifndef RZK_URL_DATABASE_CATEGORY_PACKED_SET_INDEXES_H_
#define RZK_URL_DATABASE_CATEGORY_PACKED_SET_INDEXES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace um {
namespace db {

class ArenaChunkChain;

class PackedSetIndexes {
 public:
  // Empty: no words, mask 0, width 0, spill limit 32, constant 0, count 0.
  PackedSetIndexes() = default;

  // Entry i (below count()).
  uint32_t Get(size_t i) const {
    if (width_ == 0) return constant_;
    const size_t b = i * width_;
    const size_t k = b / 32;
    const uint32_t s = static_cast<uint32_t>(b % 32);
    uint32_t v = words_[k] >> s;
    if (s > spillLimit_) v |= words_[k + 1] << (32 - s);
    return v & mask_;
  }

  // `count` entries all equal to `value`, with no words.
  void AssignConstant(uint32_t count, uint32_t value);
  // `count` zeroed entries wide enough for `maxValue`; constant := maxValue.
  // A width above 31 throws std::out_of_range "width requested is too large".
  void Assign(uint32_t count, uint32_t maxValue);
  // Writes `value` (masked) at entry i of an Assign'ed array.
  void Put(size_t i, uint32_t value);
  // Assign(count, maxValue) filled from a chain of u32 values (one per
  // entry, in order), whose blocks go back to the arena as they are read.
  void PackChain(ArenaChunkChain& chain, uint32_t count, uint32_t maxValue);

  // Bits needed for v: 0 for 0, 1 for 1, 2 for 2 and 3, ...
  static uint32_t BitLength(uint32_t v);

  uint32_t count() const { return count_; }
  uint32_t width() const { return width_; }
  uint32_t mask() const { return mask_; }
  uint32_t spillLimit() const { return spillLimit_; }
  uint32_t constant() const { return constant_; }
  const std::vector<uint32_t>& words() const { return words_; }

 private:
  std::vector<uint32_t> words_;
  uint32_t mask_ = 0;
  uint32_t width_ = 0;
  uint32_t spillLimit_ = 32;
  uint32_t constant_ = 0;
  uint32_t count_ = 0;
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_CATEGORY_PACKED_SET_INDEXES_H_