/*
 * Sorts the keys so that equal ones are adjacent, then gives each distinct key one slot in a
 * power-of-two array, placed where Find's probing will meet it.
 */
#include "url_database/keyword/byte_key_table.h"

#include <algorithm>
#include <stdexcept>

namespace um::db {

void ByteKeyTable::Build(std::vector<Key>& keys, const uint8_t* pool) {
  slots_.clear();
  ranges_.clear();
  values_.clear();
  mask_ = 0;
  if (keys.empty()) return;
  if (keys.size() > UINT32_MAX / 4) throw std::length_error("keyword table too large");
  // Equal keys become neighbours; stable, so their values keep the given order.
  std::stable_sort(keys.begin(), keys.end(), [pool](const Key& a, const Key& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.length != b.length) return a.length < b.length;
    return std::memcmp(pool + a.offset, pool + b.offset, a.length) < 0;
  });
  const auto same = [pool](const Key& a, const Key& b) {
    return a.hash == b.hash && a.length == b.length &&
           std::memcmp(pool + a.offset, pool + b.offset, a.length) == 0;
  };
  // Sized by all keys, duplicates included: 8 keys give 16 slots, 9 give 32. At least half stay
  // empty, and Find relies on an empty slot to end a miss.
  size_t slots = 16;
  while (slots < keys.size() * 2) slots *= 2;
  slots_.assign(slots, Slot{0, 0, kEmpty, 0});
  mask_ = slots - 1;
  for (size_t i = 0; i < keys.size();) {
    const Key& key = keys[i];
    // A length of 2^31 - 1 with kMany set would equal kEmpty, so its slot would read as free.
    if (key.length >= kMany - 1) throw std::length_error("keyword table key too long");
    size_t j = i + 1;
    while (j < keys.size() && same(keys[j], key)) ++j;
    Slot slot{static_cast<uint32_t>(key.hash >> 32), key.offset, key.length, key.value};
    if (j - i > 1) {
      slot.length |= kMany;
      // If the first repeated key has values 7, 4, 7, its slot holds 0 and ranges_[0] becomes 0 to
      // 3; repeated values are kept.
      slot.value = static_cast<uint32_t>(ranges_.size());
      ranges_.push_back({static_cast<uint32_t>(values_.size()), 0});
      for (size_t k = i; k < j; ++k) values_.push_back(keys[k].value);
      ranges_.back().end = static_cast<uint32_t>(values_.size());
    }
    size_t at = static_cast<size_t>(key.hash) & mask_;
    while (slots_[at].length != kEmpty) at = (at + 1) & mask_;
    slots_[at] = slot;
    i = j;
  }
}

}  // namespace um::db
