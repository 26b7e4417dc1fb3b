/*
 * Digest resets the caller's four words, folds each whole 64-byte block into them with Transform,
 * then pads the remainder in a local buffer for the last one or two calls. The words carry
 * everything from block to block, so blocks must go in input order. Bytes only serialises them.
 */
#include "url_database/url/md5.h"

#include <cstring>

#include "url_database/url/md5_rounds.h"

namespace um {
namespace {

inline uint32_t Load32(const uint8_t* p) {
  // The engine runs on little-endian hosts only (x86-64), so a plain copy
  // gives the RFC's word order.
  uint32_t v;
  // Copied rather than read through a cast pointer because p may be unaligned: Digest passes on
  // the caller's address.
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);           \
  a = Rotl(a, s) + b;

#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

}  // namespace

void MD5::Reset(State& state) {
  state[0] = 0x67452301u;
  state[1] = 0xefcdab89u;
  state[2] = 0x98badcfeu;
  state[3] = 0x10325476u;
}

void MD5::Transform(State& state, const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  RZK_MD5_ROUNDS(MD5_STEP, MD5_F, MD5_G, MD5_H, MD5_I, a, b, c, d, x)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5::Digest(State& state, const uint8_t* begin, const uint8_t* end) {
  Reset(state);
  const size_t length = static_cast<size_t>(end - begin);
  const uint8_t* p = begin;
  size_t left = length;
  while (left >= 64) {
    Transform(state, p);
    p += 64;
    left -= 64;
  }
  // Padding: 0x80, zeros, then the bit length as a 64-bit little-endian
  // number; one or two final blocks.
  uint8_t tail[128];
  std::memcpy(tail, p, left);
  tail[left] = 0x80;
  // The tail needs left + 1 + 8 bytes: 55 gives exactly 64 and no zeros, while 56 would need 65
  // and so takes two blocks.
  const size_t tailSize = left < 56 ? 64 : 128;
  std::memset(tail + left + 1, 0, tailSize - left - 1 - 8);
  const uint64_t bits = static_cast<uint64_t>(length) << 3;
  for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  Transform(state, tail);
  if (tailSize == 128) Transform(state, tail + 64);
}

void MD5::Bytes(const State& state, uint8_t out[16]) {
  // Byte 5, for example, is bits 8 to 15 of word 1.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
}

}  // namespace um
