// The word path's first check for a small keyword set (at most kMaxKeys word
// texts and span starts): a filter over short hashes of text pieces made of
// two tables of 1024 bits, 16 words of 64, for words and two for pairs,
// small enough for a loop to keep all of them in vector registers and to
// test eight pieces at once with no memory access (keyword_sieve_walk.h). A
// hash picks one word and two bits of it in each of its two tables; it is
// held when all four bits are set.
//
// A piece's hash is taken from its first bytes (up to eight, fewer as its
// length says), its last eight bytes when it is longer, and its length (so
// that "distributed" and "distributor" differ); a pair of pieces has the
// hash of the two. The sieve holds the hash of every word
// keyword and of the first two pieces of every span keyword: a piece whose
// hash is absent is no word keyword, and a pair whose hash is absent starts
// no span keyword. False positives only cost the full check.
//
// Built once at commit, then only read: any number of threads may probe it.
// Throws nothing.
#ifndef RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_SIEVE_H_
#define RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_SIEVE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace um::db {

class KeywordWordSieve {
 public:
  // Sets past this size would fill the tables too far.
  static constexpr size_t kMaxKeys = 128;
  static constexpr int kTables = 2;
  static constexpr int kWords = 16;  // of a table
  // Table t reads hash >> kShift[t]: its word from bits 0-3, its bits from
  // bits 8-13 and 16-21 (where a vector bit shuffle of the second and
  // third bytes finds them).
  static constexpr unsigned kShift[kTables] = {0, 32};
  static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;
  static constexpr unsigned kPairRotation = 23;
  static constexpr unsigned kTailRotation = 29;

  // The hash of a piece of n bytes whose first bytes, read as a
  // little-endian word, are `head`, and, when n > 8, whose last 8 bytes are
  // `tail` (ignored otherwise); bytes of `head` beyond the piece may hold
  // anything.
  static uint64_t Hash(uint64_t head, uint64_t tail, uint64_t n) {
    const uint64_t keep = n >= 8 ? head : head & ((uint64_t{1} << (8 * n)) - 1);
    const uint64_t end = n > 8 ? std::rotl(tail, kTailRotation) : 0;
    const uint64_t mixed = ((keep ^ end) + n) * kMultiplier;
    return mixed ^ (mixed >> 32);
  }

  // The hash of the n bytes at p, read without touching p + n or beyond.
  static uint64_t HashOf(const uint8_t* p, size_t n) {
    uint64_t head = 0, tail = 0;
    if (n != 0) std::memcpy(&head, p, n < 8 ? n : 8);
    if (n > 8) std::memcpy(&tail, p + n - 8, 8);
    return Hash(head, tail, n);
  }

  // The hash of a run of two pieces by the hashes of the two.
  static uint64_t PairHash(uint64_t first, uint64_t second) {
    return second ^ std::rotl(first, static_cast<int>(kPairRotation));
  }

  // Makes the sieve an empty one in use.
  void Reset();
  // Words and pairs are kept in tables of their own, each fuller by half.
  void AddWord(uint64_t hash) { Add(words_, hash); }
  void AddPair(uint64_t hash) { Add(pairs_, hash); }
  bool MayContainWord(uint64_t hash) const { return MayContain(words_, hash); }
  bool MayContainPair(uint64_t hash) const { return MayContain(pairs_, hash); }
  // Whether the sieve is in use (Reset called).
  bool empty() const { return !used_; }
  // Table t's 16 words, of the words' tables or the pairs', valid while the
  // sieve lives.
  const uint64_t* word_table(int t) const { return words_[t]; }
  const uint64_t* pair_table(int t) const { return pairs_[t]; }

 private:
  using Tables = uint64_t[kTables][kWords];
  static uint64_t Bits(uint64_t at) {
    return (uint64_t{1} << ((at >> 8) & 63)) | (uint64_t{1} << ((at >> 16) & 63));
  }
  static void Add(Tables& tables, uint64_t hash) {
    for (int t = 0; t < kTables; ++t) {
      const uint64_t at = hash >> kShift[t];
      tables[t][at & 15] |= Bits(at);
    }
  }
  static bool MayContain(const Tables& tables, uint64_t hash) {
    bool held = true;
    for (int t = 0; t < kTables; ++t) {
      const uint64_t at = hash >> kShift[t];
      held &= (tables[t][at & 15] & Bits(at)) == Bits(at);
    }
    return held;
  }

  Tables words_ = {};
  Tables pairs_ = {};
  bool used_ = false;
};

}  // namespace um::db

#endif  // RZK_URL_DATABASE_KEYWORD_KEYWORD_WORD_SIEVE_H_
