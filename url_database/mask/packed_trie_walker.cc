#include "url_database/mask/packed_trie_walker.h"

#include <limits>

namespace um {
namespace db {
namespace mask {
namespace {

uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<uint32_t>::max() : sum;
}

template <bool kSignedLabels>
bool LabelLess(uint8_t label, uint8_t byte) {
  if (kSignedLabels) return static_cast<int8_t>(label) < static_cast<int8_t>(byte);
  return label < byte;
}

}  // namespace

// Every state on the free list in pool order, as kPoolSize PushBack calls
// would leave it; a checker makes one walker per lookup.
PackedTrieWalker::PackedTrieWalker(LabelOrder order) : order_(order) {
  for (int s = 0; s < kPoolSize; ++s) {
    pool_[s].prev = static_cast<int8_t>(s - 1);
    pool_[s].next = static_cast<int8_t>(s + 1 < kPoolSize ? s + 1 : -1);
  }
  lists_[kFree].head = 0;
  lists_[kFree].tail = static_cast<int8_t>(kPoolSize - 1);
  lists_[kFree].size = static_cast<uint8_t>(kPoolSize);
}

int PackedTrieWalker::TakeFree() {
  const int s = lists_[kFree].head;
  Unlink(kFree, s);
  if (lists_[kFree].size == 0) poolExhausted_ = true;
  return s;
}

void PackedTrieWalker::PushBack(ListId list, int s) {
  List& l = lists_[list];
  pool_[s].prev = l.tail;
  pool_[s].next = -1;
  if (l.tail >= 0) {
    pool_[l.tail].next = static_cast<int8_t>(s);
  } else {
    l.head = static_cast<int8_t>(s);
  }
  l.tail = static_cast<int8_t>(s);
  ++l.size;
}

void PackedTrieWalker::Unlink(ListId list, int s) {
  List& l = lists_[list];
  State& st = pool_[s];
  if (st.prev >= 0) {
    pool_[st.prev].next = st.next;
  } else {
    l.head = st.next;
  }
  if (st.next >= 0) {
    pool_[st.next].prev = st.prev;
  } else {
    l.tail = st.prev;
  }
  st.prev = st.next = -1;
  --l.size;
}

void PackedTrieWalker::InsertStar(int s) {
  skipValid_ = false;
  List& l = lists_[kStar];
  const State& st = pool_[s];
  int after = l.tail;
  while (after >= 0 &&
         (pool_[after].record > st.record ||
          (pool_[after].record == st.record && pool_[after].labelIndex > st.labelIndex))) {
    after = pool_[after].prev;
  }
  const int before = after >= 0 ? pool_[after].next : l.head;
  pool_[s].prev = static_cast<int8_t>(after);
  pool_[s].next = static_cast<int8_t>(before);
  if (after >= 0) {
    pool_[after].next = static_cast<int8_t>(s);
  } else {
    l.head = static_cast<int8_t>(s);
  }
  if (before >= 0) {
    pool_[before].prev = static_cast<int8_t>(s);
  } else {
    l.tail = static_cast<int8_t>(s);
  }
  ++l.size;
}

void PackedTrieWalker::AppendList(ListId to, ListId from) {
  List& src = lists_[from];
  if (src.head < 0) return;
  List& dst = lists_[to];
  if (dst.tail >= 0) {
    pool_[dst.tail].next = src.head;
    pool_[src.head].prev = dst.tail;
  } else {
    dst.head = src.head;
  }
  dst.tail = src.tail;
  dst.size = static_cast<uint8_t>(dst.size + src.size);
  src = List();
}

void PackedTrieWalker::Release() {
  skipValid_ = false;
  AppendList(kFree, kLabelled);
  AppendList(kFree, kStar);
  AppendList(kFree, kNew);
}

void PackedTrieWalker::Reset(const PackedTrie* trie) {
  if (!trie || trie->size() < 4) return;
  trie_ = trie;
  poolExhausted_ = false;
  skipValid_ = false;
  if (lists_[kFree].size == 0) return;
  const int s = TakeFree();
  pool_[s].record = 0;
  pool_[s].labelIndex = 0;
  pool_[s].pathCount = 1;
  PushBack(kLabelled, s);
  AddStarChild(s);
}

void PackedTrieWalker::AddStarChild(int s) {
  const uint8_t* record = Record(pool_[s].record);
  if ((record[0] & (node_layout::kChain | node_layout::kStarChild)) != node_layout::kStarChild)
    return;
  // No free state: the `*` child is lost, not even merged into an equal one.
  if (lists_[kFree].size == 0) return;
  const uint32_t target =
      pool_[s].record +
      static_cast<uint32_t>(node_layout::ReadI32(record + node_layout::StarSlot(record)));
  for (int t = lists_[kStar].head; t >= 0; t = pool_[t].next) {
    if (pool_[t].record == target && pool_[t].labelIndex == 0) {
      pool_[t].pathCount = SaturatingAdd(pool_[t].pathCount, pool_[s].pathCount);
      return;
    }
  }
  const int c = TakeFree();
  pool_[c].record = target;
  pool_[c].labelIndex = 0;
  pool_[c].pathCount = pool_[s].pathCount;
  InsertStar(c);
}

template <bool kSignedLabels>
bool PackedTrieWalker::Advance(State& st, uint8_t byte) const {
  const uint8_t* record = Record(st.record);
  const uint32_t count = node_layout::TagCount(record);
  const uint8_t* labels = node_layout::Labels(record);
  if (node_layout::IsChain(record)) {
    if (st.labelIndex >= count || labels[st.labelIndex] != byte) return false;
    if (++st.labelIndex == count) {
      st.record += node_layout::ChainSize(count);
      st.labelIndex = 0;
    }
    return true;
  }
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

bool PackedTrieWalker::BuildSkipSet() {
  skipValid_ = true;
  skippable_ = false;
  for (uint64_t& word : changing_) word = 0;
  for (int s = lists_[kStar].head; s >= 0; s = pool_[s].next) {
    const State& st = pool_[s];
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
  return true;
}

void PackedTrieWalker::StepBytes(const uint8_t* begin, const uint8_t* end) {
  if (!trie_) return;
  const uint8_t* p = begin;
  while (p < end) {
    // Step leaves the new list empty; only the labelled list matters.
    if (lists_[kLabelled].size == 0 && (skipValid_ ? skippable_ : BuildSkipSet())) {
      while (p < end && !Changes(*p)) ++p;
      if (p == end) return;
    }
    Step(*p++);
  }
}

template <bool kSignedLabels>
void PackedTrieWalker::StepWith(uint8_t byte) {
  // Offset of the `?` child of a branching record, or 0 when it has none.
  auto anyByteChild = [this](uint32_t at) -> uint32_t {
    const uint8_t* record = Record(at);
    if ((record[0] & (node_layout::kChain | node_layout::kAnyByteChild)) !=
        node_layout::kAnyByteChild) {
      return 0;
    }
    return at +
           static_cast<uint32_t>(node_layout::ReadI32(record + node_layout::AnyByteSlot(record)));
  };
  auto create = [this](uint32_t record, uint32_t labelIndex, uint32_t paths) {
    const int c = TakeFree();
    pool_[c].record = record;
    pool_[c].labelIndex = labelIndex;
    pool_[c].pathCount = paths;
    PushBack(kNew, c);
  };

  // 1. Star states absorb the byte and stay; their `?` children and label
  //    transitions become new states.
  for (int s = lists_[kStar].head; s >= 0; s = pool_[s].next) {
    if (lists_[kFree].size == 0) continue;
    const State& st = pool_[s];
    if (const uint32_t child = anyByteChild(st.record)) {
      create(child, 0, st.pathCount);
      if (lists_[kFree].size == 0) continue;
    }
    State copy = st;
    if (Advance<kSignedLabels>(copy, byte)) create(copy.record, copy.labelIndex, copy.pathCount);
  }

  // 2. Labelled states consume the byte: advance in place (entering a `*`
  //    child on the way) or go back to the free list.
  for (int s = lists_[kLabelled].head; s >= 0;) {
    const int following = pool_[s].next;
    if (lists_[kFree].size > 0) {
      if (const uint32_t child = anyByteChild(pool_[s].record))
        create(child, 0, pool_[s].pathCount);
    }
    if (Advance<kSignedLabels>(pool_[s], byte)) {
      AddStarChild(s);
    } else {
      Unlink(kLabelled, s);
      PushBack(kFree, s);
    }
    s = following;
  }

  // 3. New states enter their `*` children and join the labelled list.
  for (int s = lists_[kNew].head; s >= 0; s = pool_[s].next) AddStarChild(s);
  AppendList(kLabelled, kNew);
}

}  // namespace mask
}  // namespace db
}  // namespace um
