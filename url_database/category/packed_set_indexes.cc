/*
 * Packs values into 32-bit words: sizing fixes the width and zeroes the words, then each value is
 * ORed in at its bit position, so an entry can be written only once per sizing.
 */
#include "url_database/category/packed_set_indexes.h"

#include <cstring>
#include <stdexcept>

#include "url_database/load/arena_chunk_chain.h"

namespace um {
namespace db {

uint32_t PackedSetIndexes::BitLength(uint32_t v) {
  uint32_t bits = 0;
  for (; v != 0; v >>= 1) ++bits;
  return bits;
}

void PackedSetIndexes::AssignConstant(uint32_t count, uint32_t value) {
  std::vector<uint32_t>().swap(words_);
  mask_ = 0;
  width_ = 0;
  spillLimit_ = 32;
  constant_ = value;
  count_ = count;
}

void PackedSetIndexes::Assign(uint32_t count, uint32_t maxValue) {
  const uint32_t width = BitLength(maxValue);
  if (width > 31) throw std::out_of_range("width requested is too large");
  std::vector<uint32_t> words;
  if (count != 0 && width != 0) words.assign((size_t{count} * width + 31) / 32, 0);
  // The new words are built before any member changes, so a failed allocation leaves the old array
  // whole.
  words_.swap(words);
  mask_ = static_cast<uint32_t>((uint64_t{1} << width) - 1);
  width_ = width;
  spillLimit_ = 32 - width;
  constant_ = maxValue;
  count_ = count;
}

void PackedSetIndexes::Put(size_t i, uint32_t value) {
  if (width_ == 0) return;
  value &= mask_;
  const size_t b = i * width_;
  const size_t k = b / 32;
  const uint32_t s = static_cast<uint32_t>(b % 32);
  words_[k] |= value << s;
  // With width 5, entry 6 starts at bit 30, past limit 27: word 0 takes its low 2 bits, word 1 the
  // other 3.
  if (s > spillLimit_) words_[k + 1] |= value >> (32 - s);
}

void PackedSetIndexes::PackChain(ArenaChunkChain& chain, uint32_t count, uint32_t maxValue) {
  Assign(count, maxValue);
  size_t i = 0;
  chain.Drain([&](const uint8_t* element) {
    uint32_t value;
    std::memcpy(&value, element, sizeof value);
    if (i < count) Put(i, value);
    ++i;
  });
}

}  // namespace db
}  // namespace um
