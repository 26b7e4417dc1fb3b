#include "url_database/keyword/keyword_sieve_walk.h"

#include <cstdint>
#include <cstring>

#include "url_database/keyword/keyword_space_finder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace um::db {

namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint32_t kChunk = 2048;  // bytes whose spaces are listed at once
constexpr size_t kGroup = 8;       // pieces tested at once
constexpr uint32_t kWindow = 128;  // bytes a group's bytes are picked from

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// What both paths carry from piece to piece.
struct Walker {
  const uint8_t* text;
  uint32_t length;
  const KeywordWordSieve& sieve;
  KeywordSieveWalk::Check check;
  void* context;
  uint64_t previous_hash = 0;

  // The piece [start, end), the one before it starting at `previous`, of
  // hash `hash`.
  [[gnu::always_inline]] void Test(uint32_t previous, uint32_t start, uint32_t end, uint64_t hash) {
    const int pass =
        static_cast<int>(sieve.MayContainWord(hash)) |
        static_cast<int>(sieve.MayContainPair(KeywordWordSieve::PairHash(previous_hash, hash)));
    if (pass) check(context, previous, start, end);
    previous_hash = hash;
  }

  // Listed piece k, which ends at ends[k + 2] and starts after ends[k + 1],
  // at least 8 bytes before the text's end.
  [[gnu::always_inline]] void TestListed(const uint32_t* ends, size_t k) {
    const uint32_t start = ends[k + 1] + 1, end = ends[k + 2];
    const uint32_t n = end - start;
    Test(ends[k] + 1, start, end,
         KeywordWordSieve::Hash(Load64(text + start), Load64(text + (n > 8 ? end - 8 : start)), n));
  }
};

#if defined(__x86_64__)

#define RZK_SIEVE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx512bitalg,bmi,bmi2")))

// A bit shuffle of a hash reads the second and third bytes of every lane
// (kPickBytes): bits 8-13 and 16-21 pick bits of a table word. A lane's
// answer ends in its second-byte bit (kSecondBytes).
constexpr uint64_t kPickBytes = 0x0606060606060606;
constexpr uint64_t kSecondBytes = 0x0202020202020202;

// Per lane, whether both tables (the words' or the pairs') hold `hash`: the
// lane's second-byte bit of the mask.
RZK_SIEVE_TARGET inline __mmask64 Probe(__m512i hash, const __m512i (&tables)[4]) {
  static_assert(KeywordWordSieve::kTables == 2 && KeywordWordSieve::kShift[0] == 0);
  const __m512i at1 = _mm512_maskz_srli_epi64(0xFF, hash, KeywordWordSieve::kShift[1]);
  // Each lane's table word picked by its low four bits, then its bits by
  // its second and third bytes.
  const __mmask64 held0 = _mm512_mask_bitshuffle_epi64_mask(
      kPickBytes, _mm512_permutex2var_epi64(tables[0], hash, tables[1]), hash);
  const __mmask64 held1 = _mm512_mask_bitshuffle_epi64_mask(
      kPickBytes, _mm512_permutex2var_epi64(tables[2], at1, tables[3]), at1);
  const __mmask64 held = held0 & held1;
  return held & _kshiftri_mask64(held, 1);
}

RZK_SIEVE_TARGET inline uint64_t LastLane(__m512i v) {
  return static_cast<uint64_t>(_mm_extract_epi64(_mm512_maskz_extracti64x2_epi64(0x3, v, 3), 1));
}

// Tests the listed pieces (ends + 2, as WalkChunks lists them) from the
// first in groups of eight while eight remain and returns how many it
// tested. A group whose pieces' first and last bytes lie within kWindow
// bytes from its first piece's start, all inside the text, is tested in
// vector registers; any other piece by piece.
RZK_SIEVE_TARGET size_t TestGroups(const uint32_t* ends, size_t count, Walker& w) {
  __m512i word_tables[4], pair_tables[4];
  for (int t = 0; t < KeywordWordSieve::kTables; ++t) {
    word_tables[2 * t] = _mm512_loadu_si512(w.sieve.word_table(t));
    word_tables[2 * t + 1] = _mm512_loadu_si512(w.sieve.word_table(t) + 8);
    pair_tables[2 * t] = _mm512_loadu_si512(w.sieve.pair_table(t));
    pair_tables[2 * t + 1] = _mm512_loadu_si512(w.sieve.pair_table(t) + 8);
  }
  // Lane i's offset in the window times `bytes` puts it in all eight bytes
  // of the lane; `lane_bytes` adds j to byte j.
  const __m512i bytes = _mm512_set1_epi64(0x0101010101010101);
  const __m512i lane_bytes = _mm512_set1_epi64(0x0706050403020100);
  const __m512i ones = _mm512_set1_epi64(-1);
  const __m512i multiplier =
      _mm512_set1_epi64(static_cast<long long>(KeywordWordSieve::kMultiplier));
  __m512i carry = _mm512_set1_epi64(static_cast<long long>(w.previous_hash));
  size_t k = 0;
  for (; k + kGroup <= count; k += kGroup) {
    const uint32_t base = ends[k + 1] + 1;
    const uint32_t last = ends[k + kGroup] + 1;
    if (last - base > kWindow - 8 || ends[k + kGroup + 1] - base > kWindow ||
        uint64_t{base} + kWindow > w.length) {
      w.previous_hash = LastLane(carry);
      for (size_t i = 0; i < kGroup; ++i) w.TestListed(ends, k + i);
      carry = _mm512_set1_epi64(static_cast<long long>(w.previous_hash));
      continue;
    }
    // (The masked forms leave no lane undefined.)
    const __m512i piece_ends = _mm512_maskz_cvtepu32_epi64(
        0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ends + k + 2)));
    const __m512i starts = _mm512_maskz_cvtepu32_epi64(
        0xFF, _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ends + k + 1)),
                               _mm256_set1_epi32(1)));
    const __m512i n = _mm512_sub_epi64(piece_ends, starts);
    const __m512i picks = _mm512_add_epi64(
        _mm512_mullo_epi64(_mm512_sub_epi64(starts, _mm512_set1_epi64(base)), bytes), lane_bytes);
    const __m512i low = _mm512_loadu_si512(w.text + base);
    const __m512i high = _mm512_loadu_si512(w.text + base + 64);
    const __m512i heads = _mm512_permutex2var_epi8(low, picks, high);
    // The last 8 bytes of each piece, where it has more than 8 (otherwise
    // the lane's picks are garbage and the lane is dropped).
    const __m512i tail_picks = _mm512_add_epi64(
        picks, _mm512_mullo_epi64(_mm512_sub_epi64(n, _mm512_set1_epi64(8)), bytes));
    const __m512i tails = _mm512_permutex2var_epi8(low, tail_picks, high);
    // KeywordWordSieve::Hash of each lane: a shift of 64 or more clears
    // the lane, keeping all eight bytes.
    const __mmask8 long_pieces = _mm512_cmpgt_epu64_mask(n, _mm512_set1_epi64(8));
    const __m512i beyond = _mm512_maskz_sllv_epi64(0xFF, ones, _mm512_maskz_slli_epi64(0xFF, n, 3));
    const __m512i keep = _mm512_maskz_andnot_epi64(0xFF, beyond, heads);
    const __m512i end = _mm512_maskz_rol_epi64(long_pieces, tails, KeywordWordSieve::kTailRotation);
    const __m512i mixed =
        _mm512_mullo_epi64(_mm512_add_epi64(_mm512_xor_si512(keep, end), n), multiplier);
    const __m512i hash = _mm512_xor_si512(mixed, _mm512_maskz_srli_epi64(0xFF, mixed, 32));
    // Each lane's piece before: the last lane of the group before.
    const __m512i before = _mm512_maskz_alignr_epi64(0xFF, hash, carry, 7);
    const __m512i pair = _mm512_xor_si512(
        hash, _mm512_maskz_rol_epi64(0xFF, before, KeywordWordSieve::kPairRotation));
    carry = hash;
    uint64_t pass =
        _cvtmask64_u64(Probe(hash, word_tables) | Probe(pair, pair_tables)) & kSecondBytes;
    for (; pass != 0; pass &= pass - 1) {
      const size_t at = k + static_cast<size_t>(__builtin_ctzll(pass) >> 3);
      w.check(w.context, ends[at] + 1, ends[at + 1] + 1, ends[at + 2]);
    }
  }
  w.previous_hash = LastLane(carry);
  return k;
}

bool UseVectors() {
  static const bool use = KeywordSpaceFinder::Vectorised() && __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512bitalg");
  return use;
}

#else

size_t TestGroups(const uint32_t*, size_t, Walker&) { return 0; }
bool UseVectors() { return false; }

#endif

template <bool kVector>
[[gnu::always_inline]] inline void WalkChunks(Walker& w) {
  const uint8_t* const text = w.text;
  const uint32_t length = w.length;
  // ends[1] is one before the start of the first listed piece, ends[0] one
  // before the start of the piece before it (wrapping below 0); the list
  // from ends + 2 begins with the pieces of the chunk before that made no
  // whole group, which wait for this chunk's.
  uint32_t ends[2 + (kGroup - 1) + kChunk + KeywordSpaceFinder::kSlack];
  ends[0] = ends[1] = UINT32_MAX;
  size_t held = 0;
  // A piece that ends before `safe` starts at least 8 bytes before the
  // text's end.
  const uint32_t safe = length > 8 ? length - 8 : 0;
  uint32_t from = 0;
  while (from < safe) {
    const uint32_t n = safe - from < kChunk ? safe - from : kChunk;
    const size_t count = held + KeywordSpaceFinder::Find(text + from, n, from, ends + 2 + held);
    from += n;
    // The next chunk is read from memory while this one is walked.
    const uint32_t ahead = safe - from < kChunk ? safe - from : kChunk;
    for (uint32_t offset = 0; offset < ahead; offset += 64)
      __builtin_prefetch(text + from + offset);
    size_t k = 0;
    if constexpr (kVector) k = TestGroups(ends, count, w);
    if (!kVector || from >= safe) {
      for (; k < count; ++k) w.TestListed(ends, k);
    }
    // The two ends before piece k, then the pieces from k.
    std::memmove(ends, ends + k, (count - k + 2) * sizeof(uint32_t));
    held = count - k;
  }
  uint32_t previous = ends[0] + 1, start = ends[1] + 1;
  for (uint32_t end = from; end < length; ++end) {
    if (text[end] != kSpace) continue;
    w.Test(previous, start, end, KeywordWordSieve::HashOf(text + start, end - start));
    previous = start;
    start = end + 1;
  }
  w.Test(previous, start, length, KeywordWordSieve::HashOf(text + start, length - start));
}

}  // namespace

void KeywordSieveWalk::Walk(const uint8_t* text, uint32_t length, const KeywordWordSieve& sieve,
                            Check check, void* context) {
  Walker w{text, length, sieve, check, context};
  if (UseVectors()) {
    WalkChunks<true>(w);
  } else {
    WalkChunks<false>(w);
  }
}

void KeywordSieveWalk::WalkPortable(const uint8_t* text, uint32_t length,
                                    const KeywordWordSieve& sieve, Check check, void* context) {
  Walker w{text, length, sieve, check, context};
  WalkChunks<false>(w);
}

bool KeywordSieveWalk::Vectorised() { return UseVectors(); }

}  // namespace um::db
