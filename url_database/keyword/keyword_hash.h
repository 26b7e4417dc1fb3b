// The hash of a byte string that the keyword word index and the matcher's
// piece cache share: 8 bytes at a time through a 64x64->128 multiply, the
// length folded in first. `PairHash` names a run of two space-separated
// pieces by the hashes of the two.
//
// `limit` bounds the readable memory behind the string: a tail shorter than
// 8 bytes is read as one word when the word ends before `limit`, and byte by
// byte otherwise, so a hash never reads outside [p, limit) and never
// depends on bytes beyond p + n. Pure functions, safe from any thread.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_HASH_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace um::db::keyword_hash {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

inline uint64_t Mum(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The n (1..8) bytes at p as a little-endian word, zero above them.
inline uint64_t LoadTail(const uint8_t* p, size_t n, const uint8_t* limit) {
  if (limit - p >= 8) {
    const uint64_t v = LoadWord(p);
    return n == 8 ? v : v & ((uint64_t{1} << (8 * n)) - 1);
  }
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

inline uint64_t HashBytes(const uint8_t* p, size_t n, const uint8_t* limit) {
  uint64_t h = Mum(n ^ 0x2d358dccaa6c78a5ull, 0x8bb84b93962eacc9ull);
  for (; n > 8; p += 8, n -= 8) h = Mum(h ^ LoadWord(p), 0x4b33a62ed433d4a3ull);
  if (n != 0) h = Mum(h ^ LoadTail(p, n, limit), 0x4d5a2da51de1aa47ull);
  return h;
}

inline uint64_t PairHash(uint64_t first, uint64_t second) {
  return Mum(first ^ 0xa0761d6478bd642full, second ^ 0xe7037ed1a0b428dbull);
}

}  // namespace um::db::keyword_hash

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_HASH_H_
