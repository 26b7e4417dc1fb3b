// A blocked Bloom filter over 64-bit hashes: each hash sets two bits of one
// 64-bit word, the word picked by the hash's high bits and the bits by its
// low twelve. Sized at about 20 bits per key up to 512 KiB, so that it stays
// in a core's L2 cache beside the matcher's own state; past that size it
// only grows less selective. Built once at commit, then only read: any
// number of threads may probe it.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_FILTER_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace um::db {

class KeywordFilter {
 public:
  // Makes an empty filter sized for `keys` hashes.
  void Reset(size_t keys);
  void Add(uint64_t hash) { words_[hash >> shift_] |= Bits(hash); }
  bool MayContain(uint64_t hash) const {
    const uint64_t bits = Bits(hash);
    return (words_[hash >> shift_] & bits) == bits;
  }
  bool empty() const { return words_.empty(); }

 private:
  static uint64_t Bits(uint64_t hash) {
    return (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63));
  }

  std::vector<uint64_t> words_;
  unsigned shift_ = 64;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_FILTER_H_
