// The 64-bit key of a URL-text slice, as stored in the URL-hash sections:
// the MD5 digest of the bytes, its first 8 bytes xor its last 8 bytes, each
// read as a little-endian number.
//
// Thread safety: Compute uses only the caller's state.

#ifndef RZK_URL_DATABASE_HASH_URL_KEY_H_
#define RZK_URL_DATABASE_HASH_URL_KEY_H_

#include <cstdint>

#include "url_database/url/md5.h"

namespace um {
namespace db {

struct URLKey {
  using Value = uint64_t;

  // Folds a finished MD5 state into a key.
  static Value Fold(const MD5::State& digest) {
    return (static_cast<uint64_t>(digest[1] ^ digest[3]) << 32) | (digest[0] ^ digest[2]);
  }

  // Key of [begin, end); state is scratch and holds the digest afterwards.
  static Value Compute(MD5::State& state, const char* begin, const char* end) {
    MD5::Digest(state, reinterpret_cast<const uint8_t*>(begin),
                reinterpret_cast<const uint8_t*>(end));
    return Fold(state);
  }

  static Value Compute(const char* begin, const char* end) {
    MD5::State state;
    return Compute(state, begin, end);
  }
};

}  // namespace db
}  // namespace um

#endif  // RZK_URL_DATABASE_HASH_URL_KEY_H_