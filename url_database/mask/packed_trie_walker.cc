/*
 * Matches input bytes against a packed trie by moving a set of states over its records, all 32 of
 * them held in one pool and linked into lists by index. A run begins by placing one state on the
 * root. Each byte is then offered first to the star states, which stay put and spawn children, and
 * next to the labelled states, which move on or are freed; states born on the way wait on the new
 * list until the end. The range form gives the same result but passes over bytes that cannot
 * change the star list, using a bitmap rebuilt after that list changes.
 */
#include "url_database/mask/packed_trie_walker.h"

#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace um {
namespace db {
namespace mask {
namespace {

// Unsigned addition wraps, so a sum below an operand means overflow: 0xFFFFFFFF + 2 gives 1, which
// is less than `a`, and the maximum is returned.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<uint32_t>::max() : sum;
}

// Must agree with the order in which the trie's labels were written, or the binary search in
// Advance misses labels that are there. Byte 0x80 sorts before 0x41 when signed (-128 < 65) and
// after it when unsigned.
template <bool kSignedLabels>
bool LabelLess(uint8_t label, uint8_t byte) {
  if (kSignedLabels) return static_cast<int8_t>(label) < static_cast<int8_t>(byte);
  return label < byte;
}

// *to = from in 16-byte moves: a compiler copies a block this size with a
// string instruction, which costs several times as much to start.
template <class T>
void CopyPool(T* to, const T& from) {
  static_assert(std::is_trivially_copyable_v<T>);
  auto* out = reinterpret_cast<unsigned char*>(to);
  const auto* in = reinterpret_cast<const unsigned char*>(&from);
  size_t done = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  for (; done + 16 <= sizeof(T); done += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    asm("" : "+x"(v));  // not to be merged back into one block copy
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), v);
  }
#endif
  // Copies what the 16-byte moves left over, or the whole object where that loop is not compiled
  // in. With 16-byte states and 6-byte lists, a pool has 536 bytes: 33 moves cover 528 and 8
  // remain.
  std::memcpy(out + done, in + done, sizeof(T) - done);
}

}  // namespace

// Every state on the free list in pool order, as kPoolSize PushBack calls
// would leave it; a checker makes one walker per lookup, and copying this
// image is its whole construction.
constexpr PackedTrieWalker::Pool PackedTrieWalker::FreshPool() {
  Pool pool;
  for (int s = 0; s < kPoolSize; ++s) {
    pool.states[s].prev = static_cast<int16_t>(s - 1);
    pool.states[s].next = static_cast<int16_t>(s + 1 < kPoolSize ? s + 1 : -1);
  }
  // The other three lists keep their defaults, head and tail -1, which is what empty means
  // throughout.
  pool.lists[kFree].head = 0;
  pool.lists[kFree].tail = static_cast<int16_t>(kPoolSize - 1);
  pool.lists[kFree].size = static_cast<uint16_t>(kPoolSize);
  return pool;
}

// The initialiser is a constant expression, so the image is ready before any dynamic initialiser
// could construct a walker.
const PackedTrieWalker::Pool PackedTrieWalker::kFreshPool = FreshPool();

PackedTrieWalker::PackedTrieWalker(LabelOrder order) : order_(order) {
  CopyPool(&pool_, kFreshPool);
}

// Requires a free state: on an empty list head is -1 and would index outside the pool, so callers
// test the size first. The flag goes up when the last state is taken, which may be before anything
// is lost.
int PackedTrieWalker::TakeFree() {
  const int s = pool_.lists[kFree].head;
  Unlink(kFree, s);
  if (pool_.lists[kFree].size == 0) poolExhausted_ = true;
  return s;
}

// The state must be off all lists already, since its old links are overwritten without repairing
// its neighbours.
void PackedTrieWalker::PushBack(ListId list, int s) {
  List& l = pool_.lists[list];
  pool_.states[s].prev = l.tail;
  pool_.states[s].next = -1;
  if (l.tail >= 0) {
    pool_.states[l.tail].next = static_cast<int16_t>(s);
  } else {
    l.head = static_cast<int16_t>(s);
  }
  l.tail = static_cast<int16_t>(s);
  ++l.size;
}

// Clears the links of `s`, so a loop that unlinks while it walks has to save the next index
// beforehand.
void PackedTrieWalker::Unlink(ListId list, int s) {
  List& l = pool_.lists[list];
  State& st = pool_.states[s];
  if (st.prev >= 0) {
    pool_.states[st.prev].next = st.next;
  } else {
    l.head = st.next;
  }
  if (st.next >= 0) {
    pool_.states[st.next].prev = st.prev;
  } else {
    l.tail = st.prev;
  }
  st.prev = st.next = -1;
  --l.size;
}

// Keeps the star list sorted, searching from the tail. With records 40, 96 and 200 on the list, a
// state for 120 passes 200, stops after 96 and is linked between them. The cached skip set is
// dropped because a new star state may wait for other bytes.
void PackedTrieWalker::InsertStar(int s) {
  skipValid_ = false;
  List& l = pool_.lists[kStar];
  const State& st = pool_.states[s];
  int after = l.tail;
  while (after >= 0 && (pool_.states[after].record > st.record ||
                        (pool_.states[after].record == st.record &&
                         pool_.states[after].labelIndex > st.labelIndex))) {
    after = pool_.states[after].prev;
  }
  // If the search ran off the front, `after` is -1 and the new state goes before the old head.
  const int before = after >= 0 ? pool_.states[after].next : l.head;
  pool_.states[s].prev = static_cast<int16_t>(after);
  pool_.states[s].next = static_cast<int16_t>(before);
  if (after >= 0) {
    pool_.states[after].next = static_cast<int16_t>(s);
  } else {
    l.head = static_cast<int16_t>(s);
  }
  if (before >= 0) {
    pool_.states[before].prev = static_cast<int16_t>(s);
  } else {
    l.tail = static_cast<int16_t>(s);
  }
  ++l.size;
}

// Splices in constant time: only the links at the seam change, so both lists keep their inner
// order and the source ends empty.
void PackedTrieWalker::AppendList(ListId to, ListId from) {
  List& src = pool_.lists[from];
  if (src.head < 0) return;
  List& dst = pool_.lists[to];
  if (dst.tail >= 0) {
    pool_.states[dst.tail].next = src.head;
    pool_.states[src.head].prev = dst.tail;
  } else {
    dst.head = src.head;
  }
  dst.tail = src.tail;
  dst.size = static_cast<uint16_t>(dst.size + src.size);
  src = List();
}

void PackedTrieWalker::Release() {
  skipValid_ = false;
  AppendList(kFree, kLabelled);
  AppendList(kFree, kStar);
  AppendList(kFree, kNew);
}

void PackedTrieWalker::Reset(const PackedTrie* trie) {
  // Four bytes is the smallest branching record (flags, count and two bytes of fill), so a shorter
  // buffer cannot hold a root.
  if (!trie || trie->size() < 4) return;
  trie_ = trie;
  poolExhausted_ = false;
  skipValid_ = false;
  if (pool_.lists[kFree].size == 0) return;
  const int s = TakeFree();
  pool_.states[s].record = 0;
  pool_.states[s].labelIndex = 0;
  pool_.states[s].pathCount = 1;
  PushBack(kLabelled, s);
  // `*` also matches an empty run, so the root's star child is live before the first byte.
  AddStarChild(s);
}

void PackedTrieWalker::AddStarChild(int s) {
  // A chain record has no offset slots; testing both bits at once rejects it before StarSlot would
  // read labels as an offset.
  const uint8_t* record = Record(pool_.states[s].record);
  if ((record[0] & (node_layout::kChain | node_layout::kStarChild)) != node_layout::kStarChild)
    return;
  // No free state: the `*` child is lost, not even merged into an equal one.
  if (pool_.lists[kFree].size == 0) return;
  const uint32_t target =
      pool_.states[s].record +
      static_cast<uint32_t>(node_layout::ReadI32(record + node_layout::StarSlot(record)));
  // Merging adds up the ways to reach the target. For `*a*` on the text "aa", the second star
  // state is created with count 1 at the first byte and raised to 2 at the second.
  for (int t = pool_.lists[kStar].head; t >= 0; t = pool_.states[t].next) {
    if (pool_.states[t].record == target && pool_.states[t].labelIndex == 0) {
      pool_.states[t].pathCount =
          SaturatingAdd(pool_.states[t].pathCount, pool_.states[s].pathCount);
      return;
    }
  }
  const int c = TakeFree();
  pool_.states[c].record = target;
  pool_.states[c].labelIndex = 0;
  pool_.states[c].pathCount = pool_.states[s].pathCount;
  InsertStar(c);
}

// Leaves `st` untouched when the byte does not match.
template <bool kSignedLabels>
bool PackedTrieWalker::Advance(State& st, uint8_t byte) const {
  const uint8_t* record = Record(st.record);
  const uint32_t count = node_layout::TagCount(record);
  const uint8_t* labels = node_layout::Labels(record);
  if (node_layout::IsChain(record)) {
    if (st.labelIndex >= count || labels[st.labelIndex] != byte) return false;
    // The last label leads to the branching record right behind the chain. With 3 labels the chain
    // takes (3 + 5) & ~3 = 8 bytes, so a state at 40 moves to 48.
    if (++st.labelIndex == count) {
      st.record += node_layout::ChainSize(count);
      st.labelIndex = 0;
    }
    return true;
  }
  // Lower-bound search: `low` ends on the first label not less than the byte, which still has to
  // be compared for equality.
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (LabelLess<kSignedLabels>(labels[mid], byte)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == count || labels[low] != byte) return false;
  st.record += static_cast<uint32_t>(
      node_layout::ReadI32(record + node_layout::OffsetsStart(record) + 4 * low));
  st.labelIndex = 0;
  // Parents precede their children: the line after a child's first record
  // is most often its chain's end or its own first child.
  __builtin_prefetch(Record(st.record) + 64);
  return true;
}

void PackedTrieWalker::Step(uint8_t byte) {
  if (!trie_) return;
  if (order_ == LabelOrder::kSigned) {
    StepWith<true>(byte);
  } else {
    StepWith<false>(byte);
  }
}

// Marks the result valid at once, so that a negative answer is cached too and not worked out again
// for each byte.
bool PackedTrieWalker::BuildSkipSet() {
  skipValid_ = true;
  skippable_ = false;
  for (uint64_t& word : changing_) word = 0;
  for (int s = pool_.lists[kStar].head; s >= 0; s = pool_.states[s].next) {
    const State& st = pool_.states[s];
    const uint8_t* record = Record(st.record);
    const uint32_t count = node_layout::TagCount(record);
    const uint8_t* labels = node_layout::Labels(record);
    if (node_layout::IsChain(record)) {
      if (st.labelIndex < count) {
        const uint8_t label = labels[st.labelIndex];
        changing_[label >> 6] |= uint64_t{1} << (label & 63);
      }
      continue;
    }
    if (record[0] & node_layout::kAnyByteChild) return false;
    for (uint32_t i = 0; i < count; ++i)
      changing_[labels[i] >> 6] |= uint64_t{1} << (labels[i] & 63);
  }
  skippable_ = true;
  needleCount_ = 0;
  for (int word = 0; word < 4; ++word) {
    // Takes the set bits from lowest to highest. Byte 97 sits in word 1 at bit 33, and 64 * 1 + 33
    // gives it back.
    for (uint64_t bits = changing_[word]; bits != 0; bits &= bits - 1) {
      if (needleCount_ == kNeedles) {
        needleCount_ = kNeedles + 1;
        return true;
      }
      needles_[needleCount_++] = static_cast<uint8_t>(64 * word + __builtin_ctzll(bits));
    }
  }
  // Unused needles repeat the first one, so the four vector compares find no byte outside the set.
  for (int n = needleCount_; n > 0 && n < kNeedles; ++n) needles_[n] = needles_[0];
  return true;
}

const uint8_t* PackedTrieWalker::SkipUnchanging(const uint8_t* begin, const uint8_t* p,
                                                const uint8_t* end) const {
#if defined(__SSE2__)
  if (needleCount_ == 0) return end;
  // The final load reaches back to end - 16, so the whole range from `begin`, not just the part
  // from `p`, must have 16 bytes.
  if (needleCount_ <= kNeedles && end - begin >= 16) {
    const __m128i n0 = _mm_set1_epi8(static_cast<char>(needles_[0]));
    const __m128i n1 = _mm_set1_epi8(static_cast<char>(needles_[1]));
    const __m128i n2 = _mm_set1_epi8(static_cast<char>(needles_[2]));
    const __m128i n3 = _mm_set1_epi8(static_cast<char>(needles_[3]));
    auto hits = [&](const uint8_t* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, n0), _mm_cmpeq_epi8(v, n1)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, n2), _mm_cmpeq_epi8(v, n3))));
    };
    for (; end - p >= 16; p += 16) {
      if (const int mask = hits(p)) return p + __builtin_ctz(mask);
    }
    if (p == end) return end;
    // The last 16 bytes of the range, of which the first 16 - (end - p)
    // were passed already.
    const int passed = static_cast<int>(16 - (end - p));
    // With 5 bytes left, the first 11 lanes lie before `p`; shifting them out makes bit 0 stand
    // for `p`.
    const int mask = hits(end - 16) >> passed;
    return mask ? p + __builtin_ctz(static_cast<unsigned>(mask)) : end;
  }
#else
  static_cast<void>(begin);
#endif
  while (p < end && !Changes(*p)) ++p;
  return p;
}

void PackedTrieWalker::StepBytes(const uint8_t* begin, const uint8_t* end) {
  if (!trie_) return;
  if (order_ == LabelOrder::kSigned) {
    StepBytesWith<true>(begin, end);
  } else {
    StepBytesWith<false>(begin, end);
  }
}

template <bool kSignedLabels>
void PackedTrieWalker::StepBytesWith(const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  while (p < end) {
    // Step leaves the new list empty: the star list alone makes the set.
    if (!(skipValid_ ? skippable_ : BuildSkipSet())) {
      StepWith<kSignedLabels>(*p++);
      continue;
    }
    if (pool_.lists[kLabelled].size == 0) {
      p = SkipUnchanging(begin, p, end);
      if (p == end) return;
      StepWith<kSignedLabels>(*p++);
      continue;
    }
    if (pool_.lists[kLabelled].size == 1) {
      // Comes back with the range used up, with the state freed, or with a byte that needs an
      // ordinary step. The star list is not touched, so the bitmap still holds below.
      p = FollowChain(p, end);
      if (p == end) return;
      if (pool_.lists[kLabelled].size == 0) continue;
    }
    const uint8_t byte = *p++;
    if (Changes(byte)) {
      StepWith<kSignedLabels>(byte);
    } else {
      StepLabelled<kSignedLabels>(byte);
    }
  }
}

const uint8_t* PackedTrieWalker::FollowChain(const uint8_t* p, const uint8_t* end) {
  const int s = pool_.lists[kLabelled].head;
  State& st = pool_.states[s];
  const uint8_t* record = Record(st.record);
  if (!node_layout::IsChain(record)) return p;
  // Inside a chain record a state has no `?` or `*` child: a matching byte
  // only moves it to the next label, until the last one, and any other
  // byte ends it.
  const uint32_t count = node_layout::TagCount(record);
  const uint8_t* labels = node_layout::Labels(record);
  uint32_t i = st.labelIndex;
  // Stops before the last label because matching it enters a branching record, whose `*` child
  // StepLabelled must add. For labels "com" and input "com", the index reaches 2 and the "m" is
  // left over.
  while (p < end && i + 1 < count && labels[i] == *p && !Changes(*p)) {
    ++i;
    ++p;
  }
  st.labelIndex = i;
  if (p < end && (i >= count || labels[i] != *p) && !Changes(*p)) {
    Unlink(kLabelled, s);
    PushBack(kFree, s);
    ++p;
  }
  return p;
}

// 0 can stand for "none" because the root lies at offset 0 and is no node's child.
uint32_t PackedTrieWalker::AnyByteChild(uint32_t at) const {
  const uint8_t* record = Record(at);
  if ((record[0] & (node_layout::kChain | node_layout::kAnyByteChild)) !=
      node_layout::kAnyByteChild) {
    return 0;
  }
  return at +
         static_cast<uint32_t>(node_layout::ReadI32(record + node_layout::AnyByteSlot(record)));
}

// Requires a free state. Using the new list keeps the state from consuming the byte that created
// it; unlike AddStarChild, this does not merge states on the same record.
void PackedTrieWalker::Create(uint32_t record, uint32_t labelIndex, uint32_t paths) {
  const int c = TakeFree();
  pool_.states[c].record = record;
  pool_.states[c].labelIndex = labelIndex;
  pool_.states[c].pathCount = paths;
  PushBack(kNew, c);
}

template <bool kSignedLabels>
void PackedTrieWalker::StepWith(uint8_t byte) {
  // 1. Star states absorb the byte and stay; their `?` children and label
  //    transitions become new states.
  for (int s = pool_.lists[kStar].head; s >= 0; s = pool_.states[s].next) {
    if (pool_.lists[kFree].size == 0) continue;
    const State& st = pool_.states[s];
    if (const uint32_t child = AnyByteChild(st.record)) {
      Create(child, 0, st.pathCount);
      if (pool_.lists[kFree].size == 0) continue;
    }
    // Advance works on a copy because the star state itself has to stay parked on its record.
    State copy = st;
    if (Advance<kSignedLabels>(copy, byte)) Create(copy.record, copy.labelIndex, copy.pathCount);
  }

  // Star states go first and so have first claim on free states; swapping the phases would change
  // which states are lost when the pool runs out. It would also offer this byte to stars entered
  // during this step.
  StepLabelled<kSignedLabels>(byte);
}

template <bool kSignedLabels>
void PackedTrieWalker::StepLabelled(uint8_t byte) {
  // 2. Labelled states consume the byte: advance in place (entering a `*`
  //    child on the way) or go back to the free list.
  for (int s = pool_.lists[kLabelled].head; s >= 0;) {
    // Saved now because freeing `s` rewrites its links.
    const int following = pool_.states[s].next;
    // The `?` child is read before Advance overwrites the record. `s` is still in use here, so its
    // own slot cannot serve for that child.
    if (pool_.lists[kFree].size > 0) {
      if (const uint32_t child = AnyByteChild(pool_.states[s].record))
        Create(child, 0, pool_.states[s].pathCount);
    }
    if (Advance<kSignedLabels>(pool_.states[s], byte)) {
      AddStarChild(s);
    } else {
      Unlink(kLabelled, s);
      PushBack(kFree, s);
    }
    s = following;
  }

  // 3. New states enter their `*` children and join the labelled list.
  for (int s = pool_.lists[kNew].head; s >= 0; s = pool_.states[s].next) AddStarChild(s);
  // Joined only after the labelled loop, so these states first consume the next byte.
  AppendList(kLabelled, kNew);
}

}  // namespace mask
}  // namespace db
}  // namespace um
