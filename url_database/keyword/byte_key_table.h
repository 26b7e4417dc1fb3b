// An exact table from byte strings to lists of values, built once and then
// only read. Keys are ranges of a byte pool that the caller owns and passes
// to every call (the word index keeps one pool for all its tables); each key
// carries its hash, so a table may be keyed by any hash of its bytes (the
// pair table uses keyword_hash::PairHash of the two pieces). Values of equal
// keys are kept together, in the order given.
//
// Open addressing, linear probing, at most half full. A slot holds 32 bits
// of the hash, the key's place in the pool and, for a key of one value, the
// value itself, so that a hit costs the slot and the key's bytes.
// Any number of threads may call Find at once.
#ifndef RZK_URL_DATABASE_KEYWORD_BYTE_KEY_TABLE_H_
#define RZK_URL_DATABASE_KEYWORD_BYTE_KEY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace um::db {

class ByteKeyTable {
 public:
  struct Key {
    uint64_t hash;
    uint32_t offset;  // of the key's bytes in the pool
    uint32_t length;  // below 2^31 - 1
    uint32_t value;
  };

  // Replaces the table with one holding `keys` (reordered in place). Throws
  // std::length_error for a key of 2^31 - 1 bytes or more.
  void Build(std::vector<Key>& keys, const uint8_t* pool);

  // The values of the key equal to the n bytes at p whose hash is `hash`;
  // empty when there is none.
  std::span<const uint32_t> Find(uint64_t hash, const uint8_t* p, size_t n,
                                 const uint8_t* pool) const {
    if (slots_.empty()) return {};
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = static_cast<size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.length == kEmpty) return {};
      if (slot.tag != tag || (slot.length & ~kMany) != n ||
          (n != 0 && std::memcmp(pool + slot.offset, p, n) != 0)) {
        continue;
      }
      if (!(slot.length & kMany)) return {&slot.value, 1};
      const Range& range = ranges_[slot.value];
      return {values_.data() + range.begin, values_.data() + range.end};
    }
  }

  bool empty() const { return slots_.empty(); }

 private:
  static constexpr uint32_t kMany = 0x80000000u;  // `value` indexes ranges_
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  struct Slot {
    uint32_t tag;
    uint32_t offset;
    uint32_t length;  // | kMany; kEmpty marks an empty slot
    uint32_t value;
  };
  struct Range {
    uint32_t begin, end;
  };

  std::vector<Slot> slots_;
  std::vector<Range> ranges_;
  std::vector<uint32_t> values_;
  size_t mask_ = 0;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_BYTE_KEY_TABLE_H_
