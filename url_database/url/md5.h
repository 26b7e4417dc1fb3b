// MD5 message digest (RFC 1321), the hash behind every URL key.
//
// The state is a plain array of four words so that a caller (a URL-hash walk)
// can keep one and reuse it for every key without allocation. Digest()
// reinitialises the state, hashes the whole input and leaves the digest in the
// state words: digest byte i is byte (i mod 4) of word (i / 4), little-endian.
//
// Thread safety: no shared state; each caller owns its State.

#ifndef RZK_URL_DATABASE_URL_MD5_H_
#define RZK_URL_DATABASE_URL_MD5_H_

#include <cstddef>
#include <cstdint>

namespace um {

class MD5 {
 public:
  using State = uint32_t[4];

  // Sets the four standard initial words.
  static void Reset(State& state);

  // Hashes [begin, end) from the initial state; the digest is left in state.
  static void Digest(State& state, const uint8_t* begin, const uint8_t* end);

  // One compression step over a 64-byte block.
  static void Transform(State& state, const uint8_t* block);

  // Writes the 16 digest bytes of a finished state.
  static void Bytes(const State& state, uint8_t out[16]);
};

}  // namespace um

#endif  // RZK_URL_DATABASE_URL_MD5_H_