// A set over short hashes of text pieces (the bytes between spaces), a bit
// a slot, or for a small set a byte a slot (one load a probe, no shifts),
// small enough to stay in a core's L1 cache (in its L2 for a set of more than
// 32k keys): the first check of the
// word path, made for every piece of a text before it is hashed in full.
// A piece's hash is taken from its first bytes (up to eight, fewer as its
// length says) and its length, so it is read with one 8-byte load; a pair of
// pieces has the hash of the two. The set holds the hash of every word
// keyword and of the keyed pair of pieces of every span keyword
// (keyword_word_index.h): a piece whose hash is absent is no word keyword,
// and a pair whose hash is absent is no span keyword's keyed pair. False
// positives only cost the full check.
//
// Built once at commit, then only read: any number of threads may probe it.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_GATE_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_GATE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace um::db {

class KeywordWordGate {
 public:
  // The hash of a piece of n bytes whose first bytes, read as a
  // little-endian word, are `word`; bytes of `word` beyond the piece may
  // hold anything. The bytes kept and the multiplier depend on n mod 16.
  static uint64_t Hash(uint64_t word, uint64_t n) {
    return (word & kPrefixMask[n & 15]) * kMultiplier[n & 15];
  }

  // The hash of the n bytes at p, read without touching p + min(n, 8) or
  // beyond.
  static uint64_t HashOf(const uint8_t* p, size_t n) {
    uint64_t word = 0;
    if (n != 0) std::memcpy(&word, p, n < 8 ? n : 8);
    return Hash(word, n);
  }

  // The hash of a run of two pieces by the hashes of the two.
  static uint64_t PairHash(uint64_t first, uint64_t second) { return second ^ (first << 20); }

  // Makes an empty gate sized for `keys` hashes.
  void Reset(size_t keys);
  void Add(uint64_t hash) {
    const uint64_t slot = hash >> shift_;
    if (!bytes_.empty()) {
      bytes_[slot] = 1;
    } else {
      bits_[slot >> 6] |= uint64_t{1} << (slot & 63);
    }
  }
  bool MayContain(uint64_t hash) const {
    return bytes_.empty() ? view().MayContain(hash) : byte_view().MayContain(hash);
  }
  bool empty() const { return bits_.empty() && bytes_.empty(); }
  // Whether the gate keeps a byte a slot (a small set) rather than a bit.
  bool byte_slots() const { return !bytes_.empty(); }

  // The gate as plain values, for a loop to keep in registers (valid while
  // the gate lives): its bits, or with byte_slots its bytes.
  struct View {
    const uint64_t* bits;
    uint64_t shift;       // of a hash to its slot
    uint64_t word_shift;  // of a hash to the word of its slot
    // Both shifts straight from the hash: no copies, no dependent steps.
    bool MayContain(uint64_t hash) const {
      return (bits[hash >> word_shift] >> ((hash >> shift) & 63)) & 1;
    }
  };
  struct ByteView {
    const uint8_t* bytes;
    uint64_t shift;
    bool MayContain(uint64_t hash) const { return bytes[hash >> shift] != 0; }
  };
  View view() const { return View{bits_.data(), shift_, shift_ + 6u}; }
  ByteView byte_view() const { return ByteView{bytes_.data(), shift_}; }

 private:
  // By n mod 16, the bytes of a piece of n bytes that its hash keeps, and
  // the odd multiplier that mixes them: functions of n alone, so equal
  // pieces have equal hashes.
  static constexpr uint64_t kMultiplier[16] = {
      0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0xD6E8FEB86659FD93,
      0xA0761D6478BD642F, 0xE7037ED1A0B428DB, 0x8EBC6AF09C88C6E3, 0x589965CC75374CC3,
      0x1D8E4E27C47D124F, 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53, 0x87C37B91114253D5,
      0x4CF5AD432745937F, 0x94D049BB133111EB, 0xBF58476D1CE4E5B9, 0x2127599BF4325C37,
  };
  static constexpr uint64_t kPrefixMask[16] = {
      0,
      0xFF,
      0xFFFF,
      0xFFFFFF,
      0xFFFFFFFF,
      0xFFFFFFFFFF,
      0xFFFFFFFFFFFF,
      0xFFFFFFFFFFFFFF,
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
      ~uint64_t{0},
  };

  std::vector<uint64_t> bits_;
  std::vector<uint8_t> bytes_;
  unsigned shift_ = 63;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_GATE_H_
